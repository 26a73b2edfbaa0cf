// Pipe-table editing: Tab/Shift-Tab move between cells, Enter adds a row, a toolbar above the
// table adds and removes rows and columns and aligns them, and every such action re-pads the
// table. A table the caret leaves after plain typing is re-padded too.
import { completionStatus } from '@codemirror/autocomplete';
import { EditorSelection, MapMode, Prec, StateField, type EditorState, type Extension, type Text, type Transaction, type TransactionSpec } from '@codemirror/state';
import { EditorView, ViewPlugin, keymap, showTooltip, type Tooltip, type ViewUpdate } from '@codemirror/view';

/** Column alignment from the delimiter row: none, left, center, right. */
export type Align = '' | 'l' | 'c' | 'r';

/** A table found around a position, recomputed from the text whenever needed. */
export interface TableContext {
  /** Start of the first line and end of the last line of the table. */
  from: number;
  to: number;
  /** Cell texts per line; row 1 (the delimiter row) is empty, it is always regenerated. */
  rows: string[][];
  align: Align[];
  /** The caret's row and column. */
  row: number;
  col: number;
}

const USER_EVENT = 'input.table';
const DELIMITER_CELL = /^\s*:?-+:?\s*$/;
// A pipe with no backslash right before it separates cells.
const UNESCAPED_PIPE = /(?<!\\)\|/g;

export function isTableLine(text: string): boolean {
  const t = text.trim();
  return t.length >= 2 && t.startsWith('|') && t.endsWith('|');
}

/** The trimmed cell texts of a table line; an escaped pipe stays in its cell as `\|`. */
export function splitRow(line: string): string[] {
  let t = line.trim();
  if (t.startsWith('|')) t = t.slice(1);
  if (t.endsWith('|') && !t.endsWith('\\|')) t = t.slice(0, -1);
  return t.split(UNESCAPED_PIPE).map((cell) => cell.trim());
}

/** Display width: Unicode code points, so a character outside the BMP counts once. */
export function textWidth(text: string): number {
  let n = 0;
  for (const _ of text) n++;
  return n;
}

function alignOf(cell: string | undefined): Align {
  const c = (cell ?? '').trim();
  const start = c.startsWith(':');
  const end = c.endsWith(':');
  return start && end ? 'c' : end ? 'r' : start ? 'l' : '';
}

function unescapedPipes(text: string): number {
  return text.match(UNESCAPED_PIPE)?.length ?? 0;
}

/** The table holding `pos`, or null. Scans only the lines of the run around the position. */
export function findTable(doc: Text, pos: number): TableContext | null {
  const here = doc.lineAt(pos);
  if (!isTableLine(here.text)) return null;
  let first = here.number;
  let last = here.number;
  while (first > 1 && isTableLine(doc.line(first - 1).text)) first--;
  while (last < doc.lines && isTableLine(doc.line(last + 1).text)) last++;
  if (last - first < 1) return null;
  const delimiter = splitRow(doc.line(first + 1).text);
  if (!delimiter.every((cell) => DELIMITER_CELL.test(cell))) return null;

  const rows: string[][] = [];
  for (let n = first; n <= last; n++) rows.push(n === first + 1 ? [] : splitRow(doc.line(n).text));
  const cols = Math.max(delimiter.length, ...rows.map((r) => r.length));
  for (const r of rows) if (r !== rows[1]) while (r.length < cols) r.push('');
  const align = Array.from({ length: cols }, (_, p) => alignOf(delimiter[p]));
  const col = unescapedPipes(here.text.slice(0, pos - here.from)) - 1;
  return {
    from: doc.line(first).from,
    to: doc.line(last).to,
    rows,
    align,
    row: here.number - first,
    col: Math.max(0, Math.min(cols - 1, col)),
  };
}

function columnWidths(rows: readonly (readonly string[])[], cols: number): number[] {
  const widths = new Array<number>(cols).fill(3);
  rows.forEach((r, i) => {
    if (i !== 1) r.forEach((cell, p) => (widths[p] = Math.max(widths[p], textWidth(cell))));
  });
  return widths;
}

function marker(a: Align, width: number): string {
  switch (a) {
    case 'c':
      return ':' + '-'.repeat(Math.max(1, width - 2)) + ':';
    case 'l':
      return ':' + '-'.repeat(Math.max(1, width - 1));
    case 'r':
      return '-'.repeat(Math.max(1, width - 1)) + ':';
    default:
      return '-'.repeat(width);
  }
}

/** Spaces before a cell's text: right puts all padding before it, center half (rounded down). */
function padBefore(a: Align, width: number, text: string): number {
  const spare = width - textWidth(text);
  return a === 'r' ? spare : a === 'c' ? Math.floor(spare / 2) : 0;
}

/** The table's text with every column padded to one width and the delimiter row regenerated. */
export function formatTable(rows: readonly (readonly string[])[], align: readonly Align[]): string {
  const cols = align.length;
  const widths = columnWidths(rows, cols);
  return rows
    .map((r, i) => {
      let line = '|';
      for (let p = 0; p < cols; p++) {
        if (i === 1) {
          line += ' ' + marker(align[p], widths[p]) + ' |';
        } else {
          const text = r[p] ?? '';
          const before = padBefore(align[p], widths[p], text);
          const after = widths[p] - textWidth(text) - before;
          line += ' ' + ' '.repeat(before) + text + ' '.repeat(Math.max(0, after)) + ' |';
        }
      }
      return line;
    })
    .join('\n');
}

/**
 * Where the text of cell (row, col) lies in the formatted table, as offsets from its start.
 * An empty cell answers a caret at the end of its padding.
 */
export function cellRange(rows: readonly (readonly string[])[], align: readonly Align[], row: number, col: number): { from: number; to: number } {
  const lines = formatTable(rows, align).split('\n');
  let start = 0;
  for (let i = 0; i < row; i++) start += lines[i].length + 1;
  const line = lines[row];
  let pipe = -1;
  for (let seen = 0, i = 0; i < line.length; i++) {
    if (line[i] === '|' && line[i - 1] !== '\\') {
      if (seen === col) {
        pipe = i;
        break;
      }
      seen++;
    }
  }
  const text = rows[row][col] ?? '';
  const width = columnWidths(rows, align.length)[col];
  const at = start + pipe + 2;
  if (text === '') return { from: at + width, to: at + width };
  const from = at + padBefore(align[col], width, text);
  return { from, to: from + text.length };
}

/** The transaction that writes the re-padded table and selects the text of the target cell. */
function applyTable(t: TableContext, rows: string[][], align: Align[], row: number, col: number): TransactionSpec {
  const r = row === 1 ? 0 : row;
  const cell = cellRange(rows, align, r, col);
  return {
    changes: { from: t.from, to: t.to, insert: formatTable(rows, align) },
    selection: EditorSelection.single(t.from + cell.from, t.from + cell.to),
    scrollIntoView: true,
    userEvent: USER_EVENT,
  };
}

const emptyRow = (cols: number) => new Array<string>(cols).fill('');

/** The table at the main caret, unless the completion popup owns the keys. */
function tableForKeys(state: EditorState): TableContext | null {
  // Only an open popup owns the keys: a query still running (typing starts one) does not.
  if (completionStatus(state) === 'active') return null;
  return findTable(state.doc, state.selection.main.head);
}

type Target = { state: EditorState; dispatch: (tr: Transaction) => void };

function moveCell(dir: 1 | -1) {
  return ({ state, dispatch }: Target): boolean => {
    const t = tableForKeys(state);
    if (!t) return false;
    const cols = t.align.length;
    let row = t.row;
    let col = t.col;
    if (row === 1) {
      row = 2;
      col = 0;
    } else {
      col += dir;
      if (col >= cols) {
        col = 0;
        row = row + 1 === 1 ? 2 : row + 1;
      } else if (col < 0) {
        if (row === 0) col = 0;
        else {
          row = row - 1 === 1 ? 0 : row - 1;
          col = cols - 1;
        }
      }
    }
    const rows = t.rows;
    if (row >= rows.length) rows.push(emptyRow(cols));
    dispatch(state.update(applyTable(t, rows, t.align, row, col)));
    return true;
  };
}

/** Tab: the next cell, past the last one the next row, past the last row a new row. */
export const nextCell = moveCell(1);
/** Shift-Tab: the previous cell; the first header cell is as far back as it goes. */
export const prevCell = moveCell(-1);

/** Where a new row goes: below the caret's row, or first in the body from the header or delimiter. */
const newRowIndex = (t: TableContext) => (t.row < 2 ? 2 : t.row + 1);

/** Enter: a new empty row below the caret's row, caret in its first cell. */
export function insertRowBelow({ state, dispatch }: Target): boolean {
  const t = tableForKeys(state);
  if (!t) return false;
  const at = newRowIndex(t);
  t.rows.splice(at, 0, emptyRow(t.align.length));
  dispatch(state.update(applyTable(t, t.rows, t.align, at, 0)));
  return true;
}

export type TableAction = 'row+' | 'row-' | 'col+' | 'col-' | 'l' | 'c' | 'r';

/**
 * A toolbar action on the table at the main caret. Answers false (and changes nothing) when the
 * caret is in no table, or when the only column would be deleted.
 */
export function tableAction(code: TableAction) {
  return ({ state, dispatch }: Target): boolean => {
    const t = findTable(state.doc, state.selection.main.head);
    if (!t) return false;
    const { rows, align } = t;
    const cols = align.length;
    let row = t.row;
    let col = t.col;
    switch (code) {
      case 'row+':
        row = newRowIndex(t);
        rows.splice(row, 0, emptyRow(cols));
        break;
      case 'row-':
        if (row < 2 || rows.length <= 3) {
          rows[2] = emptyRow(cols);
          row = 2;
        } else {
          rows.splice(row, 1);
          row = Math.min(row, rows.length - 1);
        }
        break;
      case 'col+':
        col += 1;
        rows.forEach((r, i) => i !== 1 && r.splice(col, 0, ''));
        align.splice(col, 0, '');
        break;
      case 'col-':
        if (cols <= 1) return false;
        rows.forEach((r, i) => i !== 1 && r.splice(col, 1));
        align.splice(col, 1);
        col = Math.min(col, cols - 2);
        break;
      default:
        align[col] = code;
    }
    dispatch(state.update(applyTable(t, rows, align, row, col)));
    return true;
  };
}

const ACTIONS: readonly { code: TableAction; text: string; title: string; gapBefore?: boolean }[] = [
  { code: 'row+', text: '+ Row', title: 'Add row below' },
  { code: 'row-', text: '− Row', title: 'Delete row' },
  { code: 'col+', text: '+ Col', title: 'Add column to the right', gapBefore: true },
  { code: 'col-', text: '− Col', title: 'Delete column' },
  { code: 'l', text: 'Left', title: 'Align column left', gapBefore: true },
  { code: 'c', text: 'Center', title: 'Align column center' },
  { code: 'r', text: 'Right', title: 'Align column right' },
];

function toolbarDom(view: EditorView): HTMLElement {
  const bar = document.createElement('div');
  bar.className = 'table-bar';
  bar.setAttribute('role', 'toolbar');
  bar.setAttribute('aria-label', 'Table');
  for (const a of ACTIONS) {
    if (a.gapBefore) {
      const sep = bar.appendChild(document.createElement('span'));
      sep.className = 'table-sep';
      sep.setAttribute('aria-hidden', 'true');
    }
    const button = bar.appendChild(document.createElement('button'));
    button.type = 'button';
    button.textContent = a.text;
    button.title = a.title;
    button.dataset.action = a.code;
    // Acting on the press (and swallowing it) keeps the editor's focus and selection.
    button.addEventListener('mousedown', (event) => {
      event.preventDefault();
      if (tableAction(a.code)(view)) view.focus();
    });
  }
  return bar;
}

function toolbarAt(pos: number): Tooltip {
  return {
    pos,
    above: true,
    arrow: false,
    create: (view) => ({ dom: toolbarDom(view), offset: { x: 0, y: 4 } }),
  };
}

const toolbarField = StateField.define<Tooltip | null>({
  create: (state) => {
    const t = findTable(state.doc, state.selection.main.head);
    return t ? toolbarAt(t.from) : null;
  },
  update(current, tr) {
    if (!tr.docChanged && !tr.selection) return current;
    const t = findTable(tr.state.doc, tr.state.selection.main.head);
    if (!t) return null;
    return current && current.pos === t.from ? current : toolbarAt(t.from);
  },
  provide: (f) => showTooltip.from(f),
});

const inside = (t: TableContext, pos: number) => pos >= t.from && pos <= t.to;

/**
 * After an update that moved the selection (and was not a table edit of ours): the start, in the
 * new document, of a table the caret just left and whose padding is out of date; else null.
 */
export function leftTable(update: Pick<ViewUpdate, 'startState' | 'state' | 'changes' | 'selectionSet' | 'transactions'>): number | null {
  if (!update.selectionSet || update.transactions.some((tr) => tr.isUserEvent(USER_EVENT))) return null;
  const old = findTable(update.startState.doc, update.startState.selection.main.head);
  if (!old) return null;
  // A table whose first character was replaced (a whole text loaded from outside, say) is not
  // the one the caret left: padding it would rewrite text the user never touched.
  const start = update.changes.mapPos(old.from, 1, MapMode.TrackAfter);
  if (start === null) return null;
  const now = findTable(update.state.doc, update.state.selection.main.head);
  if (now && now.from === start) return null;
  const t = findTable(update.state.doc, start);
  if (!t || formatTable(t.rows, t.align) === update.state.sliceDoc(t.from, t.to)) return null;
  return start;
}

/** Re-pads the table at `start` unless the caret is back inside it; the selection keeps its text. */
export function padTableAt(state: EditorState, start: number): TransactionSpec | null {
  if (start > state.doc.length) return null;
  const t = findTable(state.doc, start);
  if (!t || inside(t, state.selection.main.head)) return null;
  const text = formatTable(t.rows, t.align);
  if (text === state.sliceDoc(t.from, t.to)) return null;
  // The selection maps through the change: after the table it shifts by the change in length.
  return { changes: { from: t.from, to: t.to, insert: text }, userEvent: USER_EVENT };
}

const autoFormat = ViewPlugin.fromClass(
  class {
    private live = true;
    constructor(private readonly view: EditorView) {}
    update(update: ViewUpdate) {
      const start = leftTable(update);
      if (start === null) return;
      // A view may not be updated while it is being updated: look again once this one is done.
      queueMicrotask(() => {
        if (!this.live) return;
        const spec = padTableAt(this.view.state, start);
        if (spec) this.view.dispatch(spec);
      });
    }
    destroy() {
      this.live = false;
    }
  },
);

/** Table editing: cell keys at high precedence, the table toolbar and padding on leaving a table. */
export function tableEditing(): Extension {
  return [
    Prec.high(
      keymap.of([
        { key: 'Tab', run: nextCell, shift: prevCell },
        { key: 'Enter', run: insertRowBelow },
      ]),
    ),
    toolbarField,
    autoFormat,
  ];
}
