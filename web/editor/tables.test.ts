// @vitest-environment jsdom
import { autocompletion, completionStatus, startCompletion } from '@codemirror/autocomplete';
import { markdown, markdownLanguage } from '@codemirror/lang-markdown';
import { EditorSelection, EditorState, type Transaction } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  findTable,
  formatTable,
  insertRowBelow,
  leftTable,
  nextCell,
  padTableAt,
  prevCell,
  splitRow,
  tableAction,
  tableEditing,
  type TableAction,
} from './tables';

// Pipes are table text here, so "^" marks the caret and "^…^" a selection.
function stateOf(text: string): EditorState {
  const a = text.indexOf('^');
  const b = text.indexOf('^', a + 1);
  return EditorState.create({
    doc: text.replace(/\^/g, ''),
    selection: b < 0 ? EditorSelection.cursor(a) : EditorSelection.range(a, b - 1),
    extensions: markdown({ base: markdownLanguage }),
  });
}

function marked(state: EditorState): string {
  const { anchor, head, from, to } = state.selection.main;
  const doc = state.doc.toString();
  if (anchor === head) return doc.slice(0, head) + '^' + doc.slice(head);
  return doc.slice(0, from) + '^' + doc.slice(from, to) + '^' + doc.slice(to);
}

type Command = (target: { state: EditorState; dispatch: (tr: Transaction) => void }) => boolean;

/** The marked document after the command, or null when it declined; checks the tag. */
function run(text: string, command: Command): string | null {
  let result: string | null = null;
  command({
    state: stateOf(text),
    dispatch: (tr) => {
      expect(tr.isUserEvent('input.table')).toBe(true);
      expect(tr.scrollIntoView).toBe(true);
      result = marked(tr.state);
    },
  });
  return result;
}

const lines = (...l: string[]) => l.join('\n');

describe('splitting a row', () => {
  it.each([
    ['| a | b |', ['a', 'b']],
    ['   |a|b|  ', ['a', 'b']],
    ['| a \\| b | c |', ['a \\| b', 'c']],
    ['| a | b \\|', ['a', 'b \\|']],
    ['| a | | c |', ['a', '', 'c']],
    ['| |', ['']],
    ['||', ['']],
    ['| `x` | 😀 |', ['`x`', '😀']],
  ])('%j → %j', (line, cells) => expect(splitRow(line)).toEqual(cells));
});

describe('finding a table', () => {
  const TABLE = lines('intro', '| Name | Qty |', '| :-- | --: |', '| apple | 3 |', 'outro');

  it('reads rows, alignment, the caret cell and the bounds', () => {
    const state = stateOf(TABLE.replace('apple', 'ap^ple'));
    const t = findTable(state.doc, state.selection.main.head)!;
    expect(t).toEqual({
      from: 6,
      to: TABLE.indexOf('\noutro'),
      rows: [['Name', 'Qty'], [], ['apple', '3']],
      align: ['l', 'r'],
      row: 2,
      col: 0,
    });
  });

  it.each([
    ['^| a | b |\n| - | - |', 0, 0],
    ['| a | b |^\n| - | - |', 0, 1],
    ['| a | b^ |\n| - | - |', 0, 1],
    ['| a | b |\n| - | -^ |', 1, 1],
    ['| a | b |\n| - | - |\n| x \\| ^y | z |', 2, 0],
  ])('caret cell in %j is row %i, column %i', (text, row, col) => {
    const state = stateOf(text);
    expect(findTable(state.doc, state.selection.main.head)).toMatchObject({ row, col });
  });

  it.each([
    ['caret outside', 'x^\n| a |\n| - |'],
    ['one line', '| a | b ^|'],
    ['no delimiter row', '| a | b ^|\n| c | d |'],
    ['delimiter not second', '| a ^|\n| b |\n| - |'],
    ['blank line between', '| a ^|\n\n| - |'],
  ])('no table: %s', (_, text) => {
    const state = stateOf(text);
    expect(findTable(state.doc, state.selection.main.head)).toBeNull();
  });

  it('reads alignment markers and widens to the longest row', () => {
    const state = stateOf('| a ^|\n| :-: | --- | -: |\n| 1 | 2 | 3 | 4 |');
    const t = findTable(state.doc, state.selection.main.head)!;
    expect(t.align).toEqual(['c', '', 'r', '']);
    expect(t.rows[0]).toEqual(['a', '', '', '']);
  });
});

describe('formatting a table', () => {
  it.each([
    [
      'the worked example',
      [['Name', 'Qty'], [], ['apple', '3']],
      ['l', 'r'],
      lines('| Name  | Qty |', '| :---- | --: |', '| apple |   3 |'),
    ],
    ['minimum width 3, centre marker', [['a'], [], ['b']], ['c'], lines('|  a  |', '| :-: |', '|  b  |')],
    ['centre pads half before, rounded down', [['abcdef'], [], ['ab'], ['abc']], ['c'], lines('| abcdef |', '| :----: |', '|   ab   |', '|  abc   |')],
    ['a character outside the BMP counts once', [['😀😀'], [], ['abcd']], [''], lines('| 😀😀   |', '| ---- |', '| abcd |')],
    ['escaped pipes stay in their cell', [['a \\| b', 'c'], []], ['', ''], lines('| a \\| b | c   |', '| ------ | --- |')],
    ['Arabic text counts its letters', [['اسم', 'x'], []], ['r', 'l'], lines('| اسم | x   |', '| --: | :-- |')],
  ] as const)('%s', (_, rows, align, text) => expect(formatTable(rows as unknown as string[][], align)).toBe(text));
});

const T = lines('| Name | Qty |', '| --- | --- |', '| apple | 3 |');

describe('Tab, Shift-Tab and Enter', () => {
  it.each([
    ['Tab to the next cell', '| Na^me | Qty |\n| --- | --- |\n| apple | 3 |', nextCell, lines('| Name  | ^Qty^ |', '| ----- | --- |', '| apple | 3   |')],
    ['Tab past the header goes to the body', '| Name | Qty^ |\n| --- | --- |\n| apple | 3 |', nextCell, lines('| Name  | Qty |', '| ----- | --- |', '| ^apple^ | 3   |')],
    ['Tab in the last cell adds a row', T + '^', nextCell, lines('| Name  | Qty |', '| ----- | --- |', '| apple | 3   |', '|      ^ |     |')],
    ['Tab on the delimiter row', '| Name | Qty |\n| -^-- | --- |\n| apple | 3 |', nextCell, lines('| Name  | Qty |', '| ----- | --- |', '| ^apple^ | 3   |')],
    ['Shift-Tab on the delimiter row', '| Name | Qty |\n| --- | -^-- |\n| apple | 3 |', prevCell, lines('| Name  | Qty |', '| ----- | --- |', '| ^apple^ | 3   |')],
    ['Tab on the delimiter row without a body', '| a | b |\n| -^ | - |', nextCell, lines('| a   | b   |', '| --- | --- |', '|    ^ |     |')],
    ['Shift-Tab in the first header cell stays', '| ^Name | Qty |\n| --- | --- |\n| apple | 3 |', prevCell, lines('| ^Name^  | Qty |', '| ----- | --- |', '| apple | 3   |')],
    ['Shift-Tab from the body goes to the header', '| Name | Qty |\n| --- | --- |\n| ^apple | 3 |', prevCell, lines('| Name  | ^Qty^ |', '| ----- | --- |', '| apple | 3   |')],
    ['Shift-Tab to the previous row', T + '\n| pear | 4^ |', prevCell, lines('| Name  | Qty |', '| ----- | --- |', '| apple | 3   |', '| ^pear^  | 4   |')],
    ['Tab selects text after padding', '| a | b^ |\n| --: | -: |\n| long | 1 |', nextCell, lines('|    a |   b |', '| ---: | --: |', '| ^long^ |   1 |')],
    ['an escaped pipe stays in its cell', '| a \\| b^ | c |\n| - | - |', nextCell, lines('| a \\| b | ^c^   |', '| ------ | --- |')],
    ['Enter on the header adds the first body row', '| Na^me | Qty |\n| --- | --- |\n| apple | 3 |', insertRowBelow, lines('| Name  | Qty |', '| ----- | --- |', '|      ^ |     |', '| apple | 3   |')],
    ['Enter in the body adds a row below', T.replace('apple', 'ap^ple') + '\n| pear | 4 |', insertRowBelow, lines('| Name  | Qty |', '| ----- | --- |', '| apple | 3   |', '|      ^ |     |', '| pear  | 4   |')],
    ['Enter never splits a cell', '| a^b |\n| - |', insertRowBelow, lines('| ab  |', '| --- |', '|    ^ |')],
  ])('%s', (_, text, command, expected) => expect(run(text, command)).toBe(expected));

  it.each([
    ['outside a table', 'text^\n| a |\n| - |'],
    ['two pipe lines without a delimiter', '| a | b^ |\n| c | d |'],
  ])('declines %s', (_, text) => {
    expect(run(text, nextCell)).toBeNull();
    expect(run(text, prevCell)).toBeNull();
    expect(run(text, insertRowBelow)).toBeNull();
  });
});

describe('toolbar actions', () => {
  const TWO = lines('| Name | Qty |', '| --- | --- |', '| apple | 3 |', '| pear | 4 |');
  it.each([
    ['row+', TWO.replace('apple', 'ap^ple'), lines('| Name  | Qty |', '| ----- | --- |', '| apple | 3   |', '|      ^ |     |', '| pear  | 4   |')],
    ['row+', TWO.replace('Qty', 'Q^ty'), lines('| Name  | Qty |', '| ----- | --- |', '|       |    ^ |', '| apple | 3   |', '| pear  | 4   |')],
    ['row-', TWO.replace('apple', 'ap^ple'), lines('| Name | Qty |', '| ---- | --- |', '| ^pear^ | 4   |')],
    ['row-', TWO.replace('4', '4^'), lines('| Name  | Qty |', '| ----- | --- |', '| apple | ^3^   |')],
    ['row-', T.replace('3', '^3'), lines('| Name | Qty |', '| ---- | --- |', '|      |    ^ |')],
    ['row-', TWO.replace('Name', '^Name'), lines('| Name | Qty |', '| ---- | --- |', '|     ^ |     |', '| pear | 4   |')],
    ['row-', '| a^ | b |\n| - | - |', lines('| a   | b   |', '| --- | --- |', '|    ^ |     |')],
    ['col+', T.replace('apple', 'ap^ple'), lines('| Name  |     | Qty |', '| ----- | --- | --- |', '| apple |    ^ | 3   |')],
    ['col+', '| a | b^ |\n| :-: | --: |', lines('|  a  |   b |    ^ |', '| :-: | --: | --- |')],
    ['col-', T.replace('apple', 'ap^ple'), lines('| Qty |', '| --- |', '| ^3^   |')],
    ['col-', T.replace('3', '^3'), lines('| Name  |', '| ----- |', '| ^apple^ |')],
    ['col-', '| a | b | c |\n| :- | -: | :-: |\n| 1 | 2^ | 3 |', lines('| a   |  c  |', '| :-- | :-: |', '| 1   |  ^3^  |')],
    ['l', T.replace('3', '3^'), lines('| Name  | Qty |', '| ----- | :-- |', '| apple | ^3^   |')],
    ['c', T.replace('3', '3^'), lines('| Name  | Qty |', '| ----- | :-: |', '| apple |  ^3^  |')],
    ['r', T.replace('3', '3^'), lines('| Name  | Qty |', '| ----- | --: |', '| apple |   ^3^ |')],
    ['r', '| a | b |\n| - | -^ |', lines('| a   |   ^b^ |', '| --- | --: |')],
  ] as [TableAction, string, string][])('%s on %j', (code, text, expected) => expect(run(text, tableAction(code))).toBe(expected));

  it('refuses to delete the only column and works in no table', () => {
    expect(run('| a^ |\n| - |\n| b |', tableAction('col-'))).toBeNull();
    expect(run('text^', tableAction('row+'))).toBeNull();
  });
});

describe('padding when the caret leaves a table', () => {
  const ragged = lines('| Name | Qty |', '| --- | --- |', '| apple | 3 |');
  const padded = lines('| Name  | Qty |', '| ----- | --- |', '| apple | 3   |');

  function move(text: string, to: number, userEvent = 'select') {
    const start = stateOf(text);
    const tr = start.update({ selection: { anchor: to }, userEvent });
    const update = { startState: start, state: tr.state, changes: tr.changes, selectionSet: true, transactions: [tr] };
    return { left: leftTable(update), state: tr.state };
  }

  it('re-pads the table the caret left, keeping a caret below on its text', () => {
    const text = 'above\n' + ragged.replace('apple', 'ap^ple') + '\nbelow';
    const { left, state } = move(text, text.length - 1 - 'low'.length);
    expect(left).toBe(6);
    const after = state.update(padTableAt(state, left!)!);
    expect(after.isUserEvent('input.table')).toBe(true);
    expect(marked(after.state)).toBe('above\n' + padded + '\nbe^low');
  });

  it('keeps a caret above the table where it is', () => {
    const text = 'above\n' + ragged.replace('apple', 'ap^ple');
    const { left, state } = move(text, 2);
    expect(marked(state.update(padTableAt(state, left!)!).state)).toBe('ab^ove\n' + padded);
  });

  it.each([
    ['the caret stays in the table', ragged.replace('apple', 'ap^ple'), 2],
    ['the table is already padded', padded.replace('apple', 'ap^ple') + '\nx', padded.length + 2],
    ['the caret was in no table', 'x^\n' + ragged, 0],
  ])('does nothing when %s', (_, text, to) => expect(move(text, to).left).toBeNull());

  it('ignores moves made by its own table edits', () => {
    const text = ragged.replace('apple', 'ap^ple') + '\nx';
    expect(move(text, text.length - 1, 'input.table').left).toBeNull();
  });

  it('leaves alone a table in text replaced from outside', () => {
    const start = stateOf(ragged.replace('apple', 'ap^ple'));
    const tr = start.update({ changes: { from: 0, to: start.doc.length, insert: ragged + '\nx' }, selection: { anchor: ragged.length + 2 } });
    expect(leftTable({ startState: start, state: tr.state, changes: tr.changes, selectionSet: true, transactions: [tr] })).toBeNull();
  });

  it('does not pad once the caret is back inside', () => {
    const state = stateOf(ragged.replace('apple', 'ap^ple'));
    expect(padTableAt(state, 0)).toBeNull();
  });
});

describe('in an editor view', () => {
  let view: EditorView | null = null;
  afterEach(() => {
    view?.destroy();
    view = null;
  });
  // jsdom lays nothing out; the popup's measuring asks text ranges for their boxes.
  Range.prototype.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();

  function mount(text: string, extra = autocompletion()) {
    const state = stateOf(text);
    view = new EditorView({
      state: EditorState.create({ doc: state.doc, selection: state.selection, extensions: [markdown({ base: markdownLanguage }), tableEditing(), extra] }),
      parent: document.body,
    });
    return view;
  }

  const keydown = (v: EditorView, key: string) =>
    v.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));

  it('shows the toolbar in a table, runs an action on press and hides it outside', () => {
    const v = mount('text\n\n' + T.replace('apple', 'ap^ple'));
    const bar = v.dom.querySelector('[role="toolbar"]') as HTMLElement;
    expect(bar.getAttribute('aria-label')).toBe('Table');
    expect([...bar.children].map((e) => (e.tagName === 'BUTTON' ? `${e.textContent}=${(e as HTMLElement).title}` : '|'))).toEqual([
      '+ Row=Add row below',
      '− Row=Delete row',
      '|',
      '+ Col=Add column to the right',
      '− Col=Delete column',
      '|',
      'Left=Align column left',
      'Center=Align column center',
      'Right=Align column right',
    ]);
    const press = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
    bar.querySelector<HTMLElement>('[data-action="c"]')!.dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
    expect(marked(v.state)).toBe('text\n\n' + lines('| Name  | Qty |', '| :---: | --- |', '| ^apple^ | 3   |'));
    v.dispatch({ selection: { anchor: 0 } });
    expect(v.dom.querySelector('[role="toolbar"]')).toBeNull();
  });

  it('binds Tab and Enter in a table and leaves them alone outside', () => {
    const v = mount(T.replace('apple', 'ap^ple') + '\n\nplain');
    keydown(v, 'Tab');
    expect(marked(v.state)).toBe(lines('| Name  | Qty |', '| ----- | --- |', '| apple | ^3^   |', '', 'plain'));
    keydown(v, 'Enter');
    expect(marked(v.state)).toBe(lines('| Name  | Qty |', '| ----- | --- |', '| apple | 3   |', '|      ^ |     |', '', 'plain'));
    v.dispatch({ selection: { anchor: v.state.doc.length } });
    expect(keydown(v, 'Tab')).toBe(true); // not handled: the event was not cancelled
  });

  it('pads the table after the update that moved the caret out', async () => {
    const v = mount(T.replace('apple', 'apple^') + '\nbelow');
    v.dispatch({ changes: { from: v.state.selection.main.head, insert: 's' }, selection: { anchor: v.state.selection.main.head + 1 }, userEvent: 'input.type' });
    expect(v.state.doc.toString()).toBe(T.replace('apple', 'apples') + '\nbelow');
    v.dispatch({ selection: { anchor: v.state.doc.length - 2 }, userEvent: 'select' });
    await Promise.resolve();
    expect(marked(v.state)).toBe(lines('| Name   | Qty |', '| ------ | --- |', '| apples | 3   |', 'bel^ow'));
  });

  it('leaves Enter to an open completion popup', async () => {
    const v = mount(T.replace('apple', 'apple^'), autocompletion({ override: [(c) => ({ from: c.pos, options: [{ label: 'zz' }] })] }));
    startCompletion(v);
    await vi.waitFor(() => expect(completionStatus(v.state)).toBe('active'));
    expect(insertRowBelow(v)).toBe(false);
    expect(nextCell(v)).toBe(false);
  });
});
