// Context menus: `openMenu(event, items)` from any right-click handler; the
// workspace mounts `<ContextMenu/>` once.
import './menu.css';

export { ContextMenu, placeMenu, MENU_MARGIN } from './ContextMenu';
export { editingEntries, editorEntries, inEditor, textFieldAt, type EditableEditor, type TextField } from './editing';
export {
  openMenu,
  openContextMenu,
  closeMenu,
  menuStore,
  useOpenMenu,
  type MenuEntry,
  type MenuItem,
  type MenuSeparator,
  type OpenMenu,
} from './store';
