import { describe, expect, it } from 'vitest';
import type { Note } from '../../model';
import { replaceAt } from '../select';
import { countLibrary, createCounter } from './derive';

function note(rel: string, fields: Partial<Note> = {}): Note {
  const cut = rel.lastIndexOf('/');
  return {
    rel,
    notebook: cut < 0 ? '' : rel.slice(0, cut),
    title: rel,
    status: 'active',
    tags: [],
    pinned: false,
    created: '2025-01-01T00:00:00',
    updated: '2025-01-01T00:00:00',
    body: '',
    modifiedMs: 0,
    ...fields,
  };
}

const LIBRARY = [
  note('inbox/a.md', { tags: ['b', 'a'], pinned: true }),
  note('work/x/y/deep.md', { tags: ['a', 'c', 'a'], status: 'done' }),
  note('work/w.md', { tags: ['c'], status: 'on-hold' }),
  note('snippets/s.md', { tags: ['z'] }),
  note('snippets/more/t.md'),
  note('templates/t.md'),
  note('.trash/old.md', { tags: ['gone', 'gone2'], pinned: true, status: 'dropped' }),
  note('.trash/nb/older.md', { tags: ['gone'] }),
];

describe('countLibrary', () => {
  const counts = countLibrary(LIBRARY);

  it('counts views and statuses over notes not trashed, and the trash by itself', () => {
    expect(counts).toMatchObject({ all: 6, pinned: 1, trash: 2, status: { active: 4, 'on-hold': 1, done: 1, dropped: 0 } });
  });

  it.each([
    ['work', 2],
    ['work/x', 1],
    ['work/x/y', 1],
    ['snippets', 2],
    ['templates', 1],
    ['inbox', 1],
    ['wor', undefined],
    ['.trash', undefined],
  ])('counts folder %j with everything below it as %j', (folder, n) => {
    expect(counts.folders.get(folder)).toBe(n);
  });

  it('orders tags by how many notes carry them, ties in the order first met', () => {
    // a: 2 notes (twice on one), c: 2, b: 1, z: 1; trashed notes' tags are left out
    expect(counts.tags).toEqual([
      ['a', 2],
      ['c', 2],
      ['b', 1],
      ['z', 1],
    ]);
  });
});

describe('createCounter', () => {
  it('keeps the same result while edits change nothing it counts', () => {
    const count = createCounter();
    const first = count(LIBRARY);
    const typed = LIBRARY.map((n, i) => (i === 1 ? { ...n, body: 'typing', title: 'New title', updated: '2026-01-01T00:00:00' } : n));
    expect(count(typed)).toBe(first);
    // A fresh listing with equal counts still gives the same object.
    expect(count(LIBRARY.map((n) => ({ ...n })))).toBe(first);
  });

  it('follows edits made by replaceAt, one after another', () => {
    const count = createCounter();
    let notes: Note[] = LIBRARY;
    const first = count(notes);
    notes = replaceAt(notes, 1, { ...notes[1], title: 'typing' });
    expect(count(notes)).toBe(first);
    notes = replaceAt(notes, 1, { ...notes[1], tags: [...notes[1].tags, 'fresh'] });
    const tagged = count(notes);
    expect(tagged).not.toBe(first);
    expect(tagged).toEqual(countLibrary(notes));
    // Two edits between reads: the second alone is no longer known to be the only change.
    notes = replaceAt(replaceAt(notes, 0, { ...notes[0], pinned: !notes[0].pinned }), 2, { ...notes[2], title: 'x' });
    expect(count(notes)).toEqual(countLibrary(notes));
  });

  it.each<[string, Partial<Note>]>([
    ['tags', { tags: ['a', 'new'] }],
    ['pin', { pinned: true }],
    ['status', { status: 'dropped' }],
  ])('counts again when an edit changes the %s', (_, change) => {
    const count = createCounter();
    const first = count(LIBRARY);
    const edited = LIBRARY.map((n, i) => (i === 2 ? { ...n, ...change } : n));
    const next = count(edited);
    expect(next).not.toBe(first);
    expect(next).toEqual(countLibrary(edited));
  });
});
