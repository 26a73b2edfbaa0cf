// @vitest-environment jsdom
import {
  autocompletion,
  CompletionContext,
  completionStatus,
  insertCompletionText,
  nextSnippetField,
  startCompletion,
  type Completion,
  type CompletionResult,
} from '@codemirror/autocomplete';
import { markdown, markdownLanguage } from '@codemirror/lang-markdown';
import { EditorSelection, EditorState, type Transaction } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { codeContext } from './codeContext';
import { iconText, localDate, optionIcon, slashSource, type UserSnippet } from './slash';

const ALL = [
  'Heading 1', 'Heading 2', 'Heading 3', 'Heading 4', 'Bold', 'Italic', 'Strikethrough', 'Quote',
  'Bulleted List', 'Ordered List', 'Task',
  'Inline Code', 'Code Block', 'Table',
  'Link', 'Image', 'Horizontal Rule', 'Note callout', 'Tip callout', 'Warning callout', "Today's date",
];

const SNIPPETS: UserSnippet[] = [
  { title: 'Meeting notes', body: '## Attendees\n\n- \n\n\n' },
  { title: 'Bug report', body: '  Steps:\n1. ' },
  // Read once chosen (a note not yet read whole).
  { title: 'Late one', body: () => Promise.resolve('  Read late\n') },
];

/** A Markdown state from a document with "|" at the caret, or "|…|" around the selection. */
function stateOf(text: string): EditorState {
  const a = text.indexOf('|');
  const b = text.indexOf('|', a + 1);
  const doc = text.replace(/\|/g, '');
  return EditorState.create({
    doc,
    selection: b < 0 ? EditorSelection.cursor(a) : EditorSelection.range(a, b - 1),
    extensions: markdown({ base: markdownLanguage }),
  });
}

function marked(state: EditorState): string {
  const { from, to } = state.selection.main;
  const doc = state.doc.toString();
  return from === to ? doc.slice(0, from) + '|' + doc.slice(from) : doc.slice(0, from) + '|' + doc.slice(from, to) + '|' + doc.slice(to);
}

function query(text: string, on = true): CompletionResult | null {
  const state = stateOf(text);
  const result = slashSource(() => on, () => SNIPPETS)(new CompletionContext(state, state.selection.main.head, false));
  if (result instanceof Promise) throw new Error('the source answers synchronously');
  return result;
}

const labels = (text: string, on = true) => query(text, on)?.options.map((o) => o.label) ?? null;

/** Accepts the option labelled `label` as the popup would, on a state without a view. */
function accept(text: string, label: string): EditorState {
  let state = stateOf(text);
  const result = slashSource(() => true, () => SNIPPETS)(new CompletionContext(state, state.selection.main.head, true)) as CompletionResult;
  const option = result.options.find((o) => o.label === label)!;
  const to = state.selection.main.head;
  if (typeof option.apply === 'string') return state.update(insertCompletionText(state, option.apply, result.from, to)).state;
  const editor = { get state() { return state; }, dispatch: (tr: Transaction) => (state = tr.state) };
  (option.apply as (v: EditorView, c: Completion, from: number, to: number) => void)(editor as unknown as EditorView, option, result.from, to);
  return state;
}

function press(state: EditorState, command: typeof nextSnippetField): EditorState {
  let next = state;
  command({ state, dispatch: (tr) => (next = tr.state) });
  return next;
}

describe('code context', () => {
  it.each([
    ['```js\nlet a|\n```', 'block'],
    ['```\n|\n```', 'block'],
    ['text\n\n    code|', 'block'],
    ['some `co|de` here', 'inline'],
    ['plain |text', null],
    ['- list item|', null],
    ['```\ncode\n```\n\nafter|', null],
  ] as const)('%j → %s', (text, expected) => {
    const state = stateOf(text);
    expect(codeContext(state, state.selection.main.head)).toBe(expected);
  });
});

describe('slash menu trigger and filter', () => {
  const withSnippets = [...ALL, 'Meeting notes', 'Bug report', 'Late one'];
  it.each([
    ['/|', withSnippets],
    ['Some words /|', withSnippets],
    ['a\t/|', withSnippets],
    ['\t/|', null],
    ['word/|', null],
    ['https:/|', null],
    ['https://|', null],
    ['/task|', ['Task']],
    ['/alert|', ['Note callout', 'Tip callout', 'Warning callout']],
    ['/كود|', ['Inline Code', 'Code Block']],
    ['مرحبا /جدول|', ['Table']],
    ['/heading 2|', ['Heading 2']],
    ['/ HEADING |', ['Heading 1', 'Heading 2', 'Heading 3', 'Heading 4']],
    ["/today's|", ["Today's date"]],
    ['/code-|', null],
    ['/report|', ['Bug report']],
    ['/no such thing|', null],
    ['/heading 1' + ' '.repeat(14) + '|', ['Heading 1']],
    ['/heading 1' + ' '.repeat(15) + '|', null],
    ['x'.repeat(60) + ' /heading 1' + ' '.repeat(14) + '|', ['Heading 1']],
    ['x'.repeat(60) + '/task|', null],
    ['/table.|', null],
    ['```\n/|\n```', null],
    ['````md\n  /|', null],
    ['a `b /|` c', null],
    ['para\n\n    /|', null],
  ])('%j → %j', (text, expected) => expect(labels(text)).toEqual(expected));

  it('opens nothing when the setting is off', () => {
    expect(labels('/|', false)).toBeNull();
    expect(labels('/task|', false)).toBeNull();
  });

  it('reads the setting and the snippets afresh at every call', () => {
    let on = false;
    let snippets: UserSnippet[] = [];
    const source = slashSource(() => on, () => snippets);
    const ask = () => {
      const state = stateOf('/mine|');
      return (source(new CompletionContext(state, 5, false)) as CompletionResult | null)?.options.map((o) => o.label) ?? null;
    };
    expect(ask()).toBeNull();
    on = true;
    snippets = [{ title: 'Mine', body: 'x' }];
    expect(ask()).toEqual(['Mine']);
  });

  it('replaces from the slash, leaves ordering to itself and ranks the sections', () => {
    const result = query('Intro /li|')!;
    expect(result.from).toBe(6);
    expect(result.filter).toBe(false);
    const sections = query('/|')!.options.map((o) => {
      const s = o.section as { name: string; rank: number };
      return `${s.name}:${s.rank}`;
    });
    expect([...new Set(sections)]).toEqual(['Text:0', 'Lists:1', 'Code:2', 'Insert:3', 'Snippets:4']);
    expect(query('/|')!.options.map((o) => o.detail)).toEqual([
      '#', '##', '###', '####', '**text**', '*text*', '~~text~~', '>',
      '-', '1.', '- [ ]',
      '`code`', '```lang', '| a | b |',
      '[text](url)', '![alt](url)', '---', '> [!NOTE]', '> [!TIP]', '> [!WARNING]', 'YYYY-MM-DD',
      'snippet', 'snippet', 'snippet',
    ]);
  });
});

describe('accepting a slash option', () => {
  it('Link selects text, then Tab selects url and ends the fields', () => {
    let state = accept('See /link|', 'Link');
    expect(marked(state)).toBe('See [|text|](url)');
    state = press(state, nextSnippetField);
    expect(marked(state)).toBe('See [text](|url|)');
    // Moving onto the last field ended navigation: Tab goes on to other bindings.
    expect(nextSnippetField({ state, dispatch: () => {} })).toBe(false);
  });

  it('Code Block selects lang, and Tab moves to the empty line inside the fence', () => {
    let state = accept('/code bl|', 'Code Block');
    expect(marked(state)).toBe('```|lang|\n\n```');
    state = press(state, nextSnippetField);
    expect(marked(state)).toBe('```lang\n|\n```');
  });

  it.each([
    ['/h2|', 'Heading 2', '## |Heading|'],
    ['/bold|', 'Bold', '**|text|**'],
    ['/task|', 'Task', '- [ ] |task|'],
    ['/inline|', 'Inline Code', '`|code|`'],
    ['/tip|', 'Tip callout', '> [!TIP]\n> |text|'],
    ['  /table|', 'Table', '  | |Column| | Column |\n  | --- | --- |\n  |  |  |'],
    ['  /note|', 'Note callout', '  > [!NOTE]\n  > |text|'],
    ['/hr|', 'Horizontal Rule', '---\n|'],
    ['/hr|\nnext', 'Horizontal Rule', '---\n|\nnext'],
    ['/meet|', 'Meeting notes', '## Attendees\n\n-|'],
    ['x /bug|', 'Bug report', 'x Steps:\n1.|'],
  ])('%j with %s → %j', (text, label, expected) => expect(marked(accept(text, label))).toBe(expected));

  it('a snippet read once chosen lands where the slash text was, or at the cursor when that text changed', async () => {
    let state = stateOf('x /late|');
    const result = slashSource(() => true, () => SNIPPETS)(new CompletionContext(state, state.selection.main.head, true)) as CompletionResult;
    const option = result.options.find((o) => o.label === 'Late one')!;
    const editor = { get state() { return state; }, dispatch: (spec: object) => (state = state.update(spec).state) };
    const apply = option.apply as (v: EditorView, c: Completion, from: number, to: number) => void;
    apply(editor as unknown as EditorView, option, result.from, 7);
    await Promise.resolve();
    await Promise.resolve();
    expect(marked(state)).toBe('x Read late|');
    state = stateOf('/late|');
    apply(editor as unknown as EditorView, option, 0, 5);
    state = stateOf('typed over|');
    await Promise.resolve();
    await Promise.resolve();
    expect(marked(state)).toBe('typed overRead late|');
  });
});

describe("today's date", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllEnvs();
  });

  it('inserts the local calendar date, not the UTC one', () => {
    vi.stubEnv('TZ', 'Pacific/Auckland');
    vi.useFakeTimers({ toFake: ['Date'] });
    // 20:30 UTC on 5 March is already 6 March in Auckland.
    vi.setSystemTime(new Date('2024-03-05T20:30:00Z'));
    expect(marked(accept('Due /date|', "Today's date"))).toBe('Due 2024-03-06|');

    vi.stubEnv('TZ', 'America/Los_Angeles');
    // 03:00 UTC on 1 January is still New Year's Eve in Los Angeles.
    vi.setSystemTime(new Date('2025-01-01T03:00:00Z'));
    expect(marked(accept('/now|', "Today's date"))).toBe('2024-12-31|');
  });

  it('pads month, day and short years', () => {
    expect(localDate(new Date(2024, 0, 9))).toBe('2024-01-09');
    const early = new Date(2024, 11, 31);
    early.setFullYear(812);
    expect(localDate(early)).toBe('0812-12-31');
  });
});

describe('option icons', () => {
  it.each([
    [{ label: 'Heading 1', icon: 'H1' }, 'H1'],
    [{ label: 'Link', icon: '🔗', type: 'keyword' }, '🔗'],
    [{ label: 'if', type: 'keyword' }, 'kw'],
    [{ label: 'f', type: 'function' }, 'ƒ'],
    [{ label: 'm', type: 'method' }, 'ƒ'],
    [{ label: 'v', type: 'variable' }, 'x'],
    [{ label: 'p', type: 'property' }, 'p'],
    [{ label: 't', type: 'type' }, 'T'],
    [{ label: 'c', type: 'class' }, 'C'],
    [{ label: 'k', type: 'constant' }, 'c'],
    [{ label: 'w', type: 'text' }, 'ab'],
    [{ label: 'n', type: 'namespace' }, '{}'],
    [{ label: 'i', type: 'interface' }, 'I'],
    [{ label: 'e', type: 'enum' }, 'E'],
    [{ label: 'div', type: 'tag' }, '<>'],
    [{ label: 'x', type: 'fn' }, 'fn'],
    [{ label: 'x', type: 'macro' }, 'm'],
    [{ label: 'x', type: 'function async' }, 'ƒ'],
    [{ label: 'x' }, ''],
  ] as [Completion, string][])('%j → %j', (completion, text) => expect(iconText(completion)).toBe(text));
});

describe('the popup', () => {
  // jsdom lays nothing out; the popup's measuring asks text ranges for their boxes.
  Range.prototype.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();

  it('groups options under the section headers, each with its icon box before the label', async () => {
    const state = stateOf('/|');
    const view = new EditorView({
      state: EditorState.create({
        doc: state.doc,
        selection: state.selection,
        extensions: [
          markdown({ base: markdownLanguage }),
          autocompletion({ override: [slashSource(() => true, () => SNIPPETS)], icons: false, maxRenderedOptions: 60, addToOptions: [optionIcon] }),
        ],
      }),
      parent: document.body,
    });
    try {
      startCompletion(view);
      await vi.waitFor(() => expect(completionStatus(view.state)).toBe('active'));
      const list = view.dom.querySelector('.cm-tooltip-autocomplete ul')!;
      const rows = [...list.children].map((e) =>
        e.tagName === 'COMPLETION-SECTION' ? `# ${e.textContent}` : [...e.children].map((c) => c.textContent).join(' / '),
      );
      expect(rows.filter((r) => r.startsWith('#'))).toEqual(['# Text', '# Lists', '# Code', '# Insert', '# Snippets']);
      expect(rows.slice(0, 3)).toEqual(['# Text', 'H1 / Heading 1 / #', 'H2 / Heading 2 / ##']);
      expect(rows.at(-1)).toBe('✂ / Late one / snippet');
      expect(list.querySelector('.cm-completionMatchedText')).toBeNull();
    } finally {
      view.destroy();
    }
  });
});
