// The formatting operations of the toolbar and the editor handle, as pure
// functions of an editor state: each answers the transaction that applies it.
import { EditorSelection, type EditorState, type TransactionSpec } from '@codemirror/state';

/** Puts `before` and `after` around the main selection (or `placeholder`) and selects what lies between. */
export function wrapSpec(state: EditorState, before: string, after = before, placeholder = 'text'): TransactionSpec {
  const { from, to } = state.selection.main;
  const text = from === to ? placeholder : state.sliceDoc(from, to);
  const start = from + before.length;
  return {
    changes: { from, to, insert: before + text + after },
    selection: EditorSelection.single(start, start + text.length),
    userEvent: 'input.format',
  };
}

/**
 * Toggles `prefix` on every line the main selection touches: a line that
 * starts with it loses it, any other gains it. A selection ending at the very
 * start of a line takes that line too.
 */
export function linePrefixSpec(state: EditorState, prefix: string): TransactionSpec {
  const { from, to } = state.selection.main;
  const first = state.doc.lineAt(from).number;
  const last = state.doc.lineAt(to).number;
  const changes = [];
  for (let n = first; n <= last; n++) {
    const line = state.doc.line(n);
    if (line.text.startsWith(prefix)) changes.push({ from: line.from, to: line.from + prefix.length });
    else changes.push({ from: line.from, insert: prefix });
  }
  const set = state.changes(changes);
  return { changes: set, selection: state.selection.map(set), userEvent: 'input.format' };
}

/** Replaces the main selection by `text`, on a line of its own unless its line is blank, caret `offset` into the text. */
export function insertBlockSpec(state: EditorState, text: string, offset: number): TransactionSpec {
  const { from, to } = state.selection.main;
  const lead = /^ *$/.test(state.doc.lineAt(from).text) ? '' : '\n';
  return {
    changes: { from, to, insert: lead + text },
    selection: EditorSelection.cursor(from + lead.length + offset),
    userEvent: 'input.format',
  };
}
