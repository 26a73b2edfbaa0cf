import { EditorSelection, EditorState, type TransactionSpec } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { CODE_BLOCK, TABLE_BLOCK } from './blocks';
import { insertBlockSpec, linePrefixSpec, wrapSpec } from './format';

// `|` marks the caret; `[` and `]` a selection.
function state(marked: string): EditorState {
  const anchor = marked.includes('[') ? marked.indexOf('[') : marked.indexOf('|');
  const head = marked.includes('[') ? marked.indexOf(']') - 1 : anchor;
  return EditorState.create({ doc: marked.replace(/[[\]|]/g, ''), selection: EditorSelection.single(anchor, head) });
}

function marked(s: EditorState): string {
  const { from, to } = s.selection.main;
  const doc = s.doc.toString();
  return from === to ? doc.slice(0, from) + '|' + doc.slice(from) : doc.slice(0, from) + '[' + doc.slice(from, to) + ']' + doc.slice(to);
}

const run = (before: string, spec: (s: EditorState) => TransactionSpec) => {
  const s = state(before);
  return marked(s.update(spec(s)).state);
};

describe('formatting operations', () => {
  it.each([
    ['wrap ** on an empty selection', 'a |b', (s: EditorState) => wrapSpec(s, '**'), 'a **[text]**b'],
    ['wrap ** on a word keeps the word selected', 'a [word] b', (s: EditorState) => wrapSpec(s, '**'), 'a **[word]** b'],
    ['link with its own after and placeholder', '|', (s: EditorState) => wrapSpec(s, '[', '](https://)', 'link'), '[[link]](https://)'],
    ['prefix toggles line by line', '[one\n- two\nthree]', (s: EditorState) => linePrefixSpec(s, '- '), '- [one\ntwo\n- three]'],
    ['a selection ending at a line start takes that line', '[a\n]b', (s: EditorState) => linePrefixSpec(s, '> '), '> [a\n]> b'],
    ['"## " goes in front of a level-one heading', '# T|', (s: EditorState) => linePrefixSpec(s, '## '), '## # T|'],
    ['a block mid-line starts on a new line', 'ab|cd', (s: EditorState) => insertBlockSpec(s, CODE_BLOCK, 4), 'ab\n```\n|\n```\ncd'],
    ['a block on a blank line starts in place', 'x\n  |', (s: EditorState) => insertBlockSpec(s, TABLE_BLOCK, 2), 'x\n  | |Column | Column |\n| --- | --- |\n|  |  |\n'],
  ])('%s', (_name, before, spec, after) => {
    expect(run(before, spec)).toBe(after);
  });
});
