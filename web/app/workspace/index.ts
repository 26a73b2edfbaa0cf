// The workspace window: its frame, top bar, note header, shortcuts and toast.
export { Workspace, WORKSPACE_MARK, type Columns } from './Workspace';
export {
  createWorkspace,
  workspaceStore,
  useWorkspace,
  useWorkspaceStore,
  WorkspaceContext,
  storedMode,
  MODE_KEY,
  VIEW_MODES,
  type ViewMode,
  type Workspace as WorkspaceModel,
  type WorkspaceState,
  type WorkspaceActions,
} from './store';
export { dragRegion, onDragMouseDown } from './drag';
export { matchShortcut, installShortcuts, installPageGuards, type ShortcutAction } from './shortcuts';
export { openNoteOf, tagFromDraft, tagsWithDraft } from './header';
export { withEarlyListing } from './startup';
export { default as logoUrl } from './tavlo-logo.svg';
