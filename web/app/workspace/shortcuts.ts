// The window's keyboard shortcuts (all with Ctrl or Meta), and the page-wide
// guards: no web-view context menu outside text fields, no reload from the keyboard.
import type { EditorHandle } from '../controller';
import { editingEntries, editorEntries, inEditor, openContextMenu, textFieldAt, type EditableEditor } from '../menu';

export type ShortcutAction = 'palette' | 'newNote' | 'cycleMode' | 'save' | 'toggleTheme' | 'devLog' | 'settings' | 'find';

type KeyLike = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'shiftKey'>;

export interface ShortcutContext {
  /** The key event comes from inside the editor (which has its own find keys). */
  fromEditor: boolean;
  /** An editor with a find panel is mounted. */
  canFind: boolean;
}

/** The action of a key press, trying the rows in their fixed order; null when none matches. */
export function matchShortcut(event: KeyLike, context: ShortcutContext): ShortcutAction | null {
  if (!event.ctrlKey && !event.metaKey) return null;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  // With Shift held some layouts report the shifted character ("|", "<"); the physical key still counts.
  const backslash = key === '\\' || event.code === 'Backslash';
  const comma = key === ',' || event.code === 'Comma';
  if (key === 'k') return 'palette';
  if (key === 'n' && !event.shiftKey) return 'newNote';
  if (backslash) return 'cycleMode';
  if (key === 's') return 'save';
  if (key === 'l' && event.shiftKey) return 'toggleTheme';
  if (key === 'd' && event.shiftKey) return 'devLog';
  if (comma) return 'settings';
  if ((key === 'f' || key === 'h') && !context.fromEditor && context.canFind) return 'find';
  return null;
}

/** Whether an event target lies inside the note editor. */
export function insideEditor(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('.cm-editor, [data-editor]') !== null;
}

/** An editor handle that can open its find panel. */
export function findable(editor: EditorHandle | null): editor is EditorHandle & { find(): void } {
  return typeof (editor as { find?: unknown } | null)?.find === 'function';
}

export type ShortcutRunners = Record<ShortcutAction, () => void>;

/** Whether the page shows an editor's pane: the editor is in it, or on its way (it loads after the first screen). */
export function editorShown(root: ParentNode): boolean {
  return root.querySelector('[data-editor]') !== null;
}

/**
 * Listens for the shortcuts on the window; returns the function that stops listening.
 * `canFind` says whether the open note has an editor to search in.
 */
export function installShortcuts(target: Window, run: ShortcutRunners, canFind: () => boolean): () => void {
  const onKey = (event: KeyboardEvent) => {
    const action = matchShortcut(event, { fromEditor: insideEditor(event.target), canFind: canFind() });
    if (!action) return;
    event.preventDefault();
    run[action]();
  };
  target.addEventListener('keydown', onKey);
  return () => target.removeEventListener('keydown', onKey);
}

/** Places where the web view's own context menu stays (copy, paste, spelling). */
export function allowsNativeMenu(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('input, textarea, [contenteditable=""], [contenteditable="true"], .cm-editor') !== null;
}

export function isReloadKey(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey'>): boolean {
  return event.key === 'F5' || ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'r');
}

/**
 * Right-clicks: a text field gets the page's own editing menu; other places
 * that keep the web view's menu keep it; everywhere else there is none. Reloading
 * from the keyboard is suppressed.
 */
export function installPageGuards(target: Window, editor: () => unknown = () => null): () => void {
  const onMenu = (event: MouseEvent) => {
    const field = textFieldAt(event.target);
    const handle = editor() as Partial<EditableEditor> | null;
    if (field) {
      event.preventDefault();
      openContextMenu(event.clientX, event.clientY, editingEntries(field));
    } else if (inEditor(event.target) && typeof handle?.edit === 'function' && typeof handle.hasSelection === 'function') {
      event.preventDefault();
      openContextMenu(event.clientX, event.clientY, editorEntries(handle as EditableEditor));
    } else if (!allowsNativeMenu(event.target)) {
      event.preventDefault();
    }
  };
  const onKey = (event: KeyboardEvent) => {
    if (isReloadKey(event)) event.preventDefault();
  };
  target.addEventListener('contextmenu', onMenu);
  target.addEventListener('keydown', onKey);
  return () => {
    target.removeEventListener('contextmenu', onMenu);
    target.removeEventListener('keydown', onKey);
  };
}
