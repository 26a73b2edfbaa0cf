import { describe, expect, it } from 'vitest';
import { serializeNote } from '../../model';
import { compareVersion, gapText } from './compare';

const text = (title: string, body: string) =>
  serializeNote({ title, status: 'active', tags: [], pinned: false, created: '2025-01-01T00:00:00', updated: '2025-01-01T00:00:00', body });
const note = { rel: 'inbox/a.md', title: 'Now', body: 'one\ntwo\n' };

describe('compareVersion', () => {
  it('same body, other title: nothing counted, one gap, yet restorable', () => {
    const c = compareVersion(note, text('Then', 'one\ntwo\n'), 5);
    expect(c).toMatchObject({ added: 0, removed: 0, unchanged: false, diff: [{ kind: 'gap', count: 3 }] });
    expect(c.version).toMatchObject({ title: 'Then', modifiedMs: 5 });
  });

  it('same body and title is unchanged', () => {
    expect(compareVersion(note, text('Now', 'one\ntwo\n'), 5).unchanged).toBe(true);
  });

  it('counts the version as old and the note as new', () => {
    expect(compareVersion(note, text('Now', 'one\n'), 5)).toMatchObject({ added: 1, removed: 0, unchanged: false });
  });

  it('no text, no version', () => {
    expect(compareVersion(note, '', 5)).toEqual({ version: null, diff: [], added: 0, removed: 0, unchanged: false });
  });
});

it.each([
  [1, '… 1 unchanged line'],
  [46, '… 46 unchanged lines'],
])('gap of %i', (count, shown) => expect(gapText(count)).toBe(shown));
