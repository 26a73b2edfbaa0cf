// The page's own menu for text fields (title, tags, the editor): Cut, Copy,
// Paste and Select all, acting on the field that was right-clicked.
import type { MenuEntry } from './store';

export type TextField = HTMLInputElement | HTMLTextAreaElement;

const TEXT_INPUTS = new Set(['text', 'search', 'url', 'email', 'tel', '']);

/** The text field a right-click landed in, or null. */
export function textFieldAt(target: EventTarget | null): TextField | null {
  if (target instanceof HTMLTextAreaElement) return target;
  if (target instanceof HTMLInputElement && TEXT_INPUTS.has(target.getAttribute('type') ?? '')) return target;
  return null;
}

export interface Clipboard {
  readText(): Promise<string>;
}

function clipboardOrNull(): Clipboard | null {
  return typeof navigator !== 'undefined' && navigator.clipboard ? navigator.clipboard : null;
}

/**
 * The entries for `field`. Each gives the field its focus back first (the menu
 * took it), so the browser's own editing commands act on it, its selection and
 * its undo history, and the page hears the change as typing.
 */
export function editingEntries(field: TextField, clipboard: Clipboard | null = clipboardOrNull()): MenuEntry[] {
  const selected = (field.selectionStart ?? 0) !== (field.selectionEnd ?? 0);
  const writable = !field.readOnly && !field.disabled;
  const command = (name: string) => () => {
    field.focus();
    document.execCommand(name);
  };
  return [
    { label: 'Cut', disabled: !writable || !selected, run: command('cut') },
    { label: 'Copy', disabled: !selected, run: command('copy') },
    {
      label: 'Paste',
      disabled: !writable,
      run() {
        field.focus();
        // Allowed in the window; a browser asks the page to read the clipboard instead.
        if (document.execCommand('paste')) return;
        clipboard
          ?.readText()
          .then((text) => {
            field.focus();
            document.execCommand('insertText', false, text);
          })
          .catch(() => {});
      },
    },
    { sep: true },
    {
      label: 'Select all',
      run() {
        field.focus();
        field.select();
      },
    },
  ];
}

/** What the editor offers the text menu. */
export interface EditableEditor {
  hasSelection(): boolean;
  edit(command: 'cut' | 'copy' | 'paste' | 'selectAll'): void;
}

/** Whether a right-click landed in the Markdown editor. */
export function inEditor(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('.cm-editor') !== null;
}

/** The same four entries for the Markdown editor, acting through its handle. */
export function editorEntries(editor: EditableEditor): MenuEntry[] {
  const selected = editor.hasSelection();
  return [
    { label: 'Cut', disabled: !selected, run: () => editor.edit('cut') },
    { label: 'Copy', disabled: !selected, run: () => editor.edit('copy') },
    { label: 'Paste', run: () => editor.edit('paste') },
    { sep: true },
    { label: 'Select all', run: () => editor.edit('selectAll') },
  ];
}
