import { describe, expect, it } from 'vitest';
import { fromColumns, fromPacked, packColumns, type BareMaker } from './packs';

const asObject: BareMaker<object> = (rel, modifiedMs, title, status, tags, pinned, created, updated, hasText, keptLines, index) => ({
  rel, modifiedMs, title, status, tags, pinned, created, updated, hasText, keptLines, index,
});

const LIST = [
  ['nb/a.md', 1700000000001, 1, 'Alpha', 'active', ['work', 'idea'], 0, '2024-01-01T10:00:00', '2024-01-02T10:00:00'],
  ['ملاحظات/ب.md', 1700000000002, 0, 'عنوان "مقتبس"', 'done', [], 1, '2024-02-01T10:00:00', '2024-02-01T10:00:00', ['source: web', 'x: 1']],
  ['nb/c.md', 1700000000003, 1, '', 'active', ['idea', 'work', 'idea'], 1, '', 'not a stamp'],
];

describe('packs as columns', () => {
  it('read back as the list itself reads', () => {
    for (const list of [LIST, []]) {
      const columns = packColumns(list)!;
      const moved = structuredClone(columns);
      expect(fromColumns(moved, asObject)).toEqual(fromPacked(list, asObject));
    }
    // Statuses and tags are one string each however many notes name them.
    const columns = packColumns(LIST)!;
    expect([columns.text.includes('Alpha'), columns.wide.includes('عنوان')]).toEqual([true, true]);
    const [a, , c] = fromColumns(columns, (...args) => args);
    expect((a[4] as string[])[0]).toBe((c[4] as string[])[1]);
  });

  it('leave a list whose strings hold their separator as it is, and refuse what is not records', () => {
    expect(packColumns([['nb/a.md', 1, 1, 'a\u0000b', 'active', [], 0, '', '']])).toBeNull();
    for (const bad of [{}, [['nb/a.md', 1]], [['nb/a.md', '1', 1, 't', 'active', [], 0, '', '']], [['nb/a.md', 1, 1, 't', 'active', [2], 0, '', '']]]) {
      expect(() => packColumns(bad)).toThrow();
      expect(() => fromPacked(bad, asObject)).toThrow();
    }
  });

  it('refuse columns that do not fit together', () => {
    const spoilt = [
      (c: ReturnType<typeof packColumns> & object) => (c.text = c.text.slice(0, -1)),
      (c: ReturnType<typeof packColumns> & object) => (c.tags = Int32Array.of(...c.tags.slice(0, -1), 99)),
      (c: ReturnType<typeof packColumns> & object) => (c.status = Uint8Array.of(0, 0, 7)),
      (c: ReturnType<typeof packColumns> & object) => (c.count = 4),
      (c: ReturnType<typeof packColumns> & object) => (c.flags[0] |= 4),
    ];
    for (const spoil of spoilt) {
      const columns = packColumns(LIST)!;
      spoil(columns);
      expect(() => fromColumns(columns, asObject)).toThrow();
    }
  });
});
