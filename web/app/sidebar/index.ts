// The sidebar: views, notebook tree, status and tag filters, and the foot buttons.
export { Sidebar, type SidebarProps } from './Sidebar';
export { countLibrary, createCounter, type SidebarCounts } from './derive';
export { collapsedStore, createCollapsed, useCollapsed, type CollapsedStore } from './collapsed';
