import { describe, expect, it } from 'vitest';
import { compactDiff, diffCounts, lineDiff, type DiffEntry } from './diff';

// One entry as a short string: its sign and text, or `~N` for a gap.
const show = (entries: readonly DiffEntry[]) => entries.map((e) => (e.kind === 'gap' ? `~${e.count}` : e.kind + e.text));
const lines = (n: number, name = (i: number) => `line ${i}`) => Array.from({ length: n }, (_, i) => name(i + 1)).join('\n');

describe('lineDiff', () => {
  it.each([
    ['equal texts', 'a\nb', 'a\nb', ['=a', '=b']],
    ['both empty', '', '', ['=']],
    ['one line added in the middle', 'a\nc', 'a\nb\nc', ['=a', '+b', '=c']],
    ['one line removed', 'a\nb\nc', 'a\nc', ['=a', '-b', '=c']],
    ['a changed line: removal before addition', 'a\nb\nc', 'a\nB\nc', ['=a', '-b', '+B', '=c']],
    ['the new text gains a final line feed', 'abc', 'abc\n', ['=abc', '+']],
    ['the new text loses its final line feed', 'abc\n', 'abc', ['=abc', '-']],
    ['into an empty text', 'x\ny', '', ['-x', '-y', '+']],
    ['a common line kept between changes', 'a\nx\nb', 'c\nx\nd', ['-a', '+c', '=x', '-b', '+d']],
    // Prefix and suffix never overlap: the repeated line is counted once.
    ['repeated lines', 'a\na', 'a\na\na', ['=a', '=a', '+a']],
    ['reordered lines', 'a\nb\nc', 'c\na\nb', ['+c', '=a', '=b', '-c']],
  ])('%s', (_, before, after, expected) => {
    expect(show(lineDiff(before, after))).toEqual(expected);
  });

  it('covers every line of both texts, in order', () => {
    const before = 'one\ntwo\nthree\nfour\nfive';
    const after = 'zero\none\nthree\nfour!\nfive\nsix';
    const entries = lineDiff(before, after);
    const side = (keep: string) => entries.filter((e) => e.kind === '=' || e.kind === keep).map((e) => e.text).join('\n');
    expect(side('-')).toBe(before);
    expect(side('+')).toBe(after);
  });

  it('falls back to all removals then all additions past four million pairs', () => {
    const before = lines(2001, (i) => `old ${i}`);
    const after = lines(2000, (i) => `new ${i}`);
    const entries = lineDiff(before, after);
    expect(entries).toHaveLength(4001);
    expect(entries.slice(0, 2001).every((e) => e.kind === '-')).toBe(true);
    expect(entries.slice(2001).every((e) => e.kind === '+')).toBe(true);
    expect(diffCounts(entries)).toEqual({ added: 2000, removed: 2001 });
  });

  it('still builds the table at exactly four million pairs', () => {
    // 2000×2000 with one shared line in the middle: the table finds it, the fallback would not.
    const before = lines(2000, (i) => (i === 1000 ? 'shared' : `old ${i}`));
    const after = lines(2000, (i) => (i === 1000 ? 'shared' : `new ${i}`));
    expect(lineDiff(before, after).filter((e) => e.kind === '=').map((e) => e.text)).toEqual(['shared']);
  });
});

describe('compactDiff', () => {
  it('keeps three lines around a change in a 100-line note and folds the rest', () => {
    const before = lines(100);
    const after = before.replace('line 50', 'line fifty');
    expect(show(compactDiff(lineDiff(before, after)))).toEqual([
      '~46', '=line 47', '=line 48', '=line 49', '-line 50', '+line fifty', '=line 51', '=line 52', '=line 53', '~47',
    ]);
  });

  it.each([
    ['no change folds everything', ['=a', '=b', '=c'], 3, ['~3']],
    ['changes at both ends', ['-a', '=b', '=c', '=d', '=e', '=f', '+g'], 1, ['-a', '=b', '~3', '=f', '+g']],
    ['context reaching between two changes joins them', ['-a', '=b', '=c', '+d'], 2, ['-a', '=b', '=c', '+d']],
    ['a gap of one', ['-a', '=b', '=c', '=d'], 2, ['-a', '=b', '=c', '~1']],
    ['context 0 keeps only changes', ['=a', '+b', '=c'], 0, ['~1', '+b', '~1']],
    ['empty', [], 3, []],
  ])('%s', (_, entries, context, expected) => {
    const parsed = entries.map((s) => ({ kind: s[0] as '=' | '+' | '-', text: s.slice(1) }));
    expect(show(compactDiff(parsed, context))).toEqual(expected);
  });
});
