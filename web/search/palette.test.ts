import { describe, expect, it } from 'vitest';
import { moveHighlight, paletteRows, type PaletteCommand, type PaletteNote } from './palette';

const note = (rel: string, updated: string): PaletteNote => ({ rel, title: rel, notebook: 'inbox', status: 'active', updated });
const command = (id: string, label: string): PaletteCommand => ({ id, label, icon: 'command', run() {} });
const commands = [command('new', 'New note'), command('exp-html', 'Export note as HTML'), command('exp-md', 'Export note as Markdown'), command('exp-pdf', 'Export note as PDF'), command('tpl', 'New note from template: مدرسة')];
const names = (rows: ReturnType<typeof paletteRows>) => rows.map((row) => (row.kind === 'note' ? row.note.rel : row.command.id));

describe('paletteRows', () => {
  const notes = Array.from({ length: 9 }, (_, i) => note(`n${i}.md`, `2024-01-0${i + 1}T10:00:00`));

  it('an empty query shows the six notes updated last, then every command', () => {
    expect(names(paletteRows('  ', notes, null, commands))).toEqual(['n8.md', 'n7.md', 'n6.md', 'n5.md', 'n4.md', 'n3.md', 'new', 'exp-html', 'exp-md', 'exp-pdf', 'tpl']);
  });

  it.each([
    ['export lists the three exports', 'export', null, ['exp-html', 'exp-md', 'exp-pdf']],
    ['hits come first, in their order, unknown rels dropped', ' EXPORT ', ['n2.md', 'gone.md', 'n1.md'], ['n2.md', 'n1.md', 'exp-html', 'exp-md', 'exp-pdf']],
    ['commands fold Arabic alike', 'مدرسه', [], ['tpl']],
    ['case does not matter', 'new NOTE', [], ['new', 'tpl']],
    ['nothing matches', 'zzz', [], []],
  ])('%s', (_name, query, hits, expected) => {
    expect(names(paletteRows(query, notes, hits, commands))).toEqual(expected);
  });

  it('keeps at most eight hits', () => {
    expect(names(paletteRows('x', notes, notes.map((n) => n.rel), []))).toHaveLength(8);
  });
});

describe('moveHighlight', () => {
  it.each([
    [0, 'ArrowDown', 3, 1],
    [2, 'ArrowDown', 3, 2],
    [0, 'ArrowUp', 3, 0],
    [2, 'ArrowUp', 3, 1],
    [0, 'ArrowDown', 0, 0],
  ] as const)('from %i with %s over %i rows: %i', (at, key, count, expected) => {
    expect(moveHighlight(at, key, count)).toBe(expected);
  });
});
