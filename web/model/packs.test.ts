import { describe, expect, it } from 'vitest';
import { fromPacked, type BareMaker } from './packs';

const asObject: BareMaker<object> = (rel, modifiedMs, title, status, tags, pinned, created, updated, hasText, keptLines, index) => ({
  rel, modifiedMs, title, status, tags, pinned, created, updated, hasText, keptLines, index,
});

describe('packed records', () => {
  it('read every field of each record in order', () => {
    const list = [
      ['nb/a.md', 1700000000001, 1, 'Alpha', 'active', ['work', 'idea'], 0, '2024-01-01T10:00:00', '2024-01-02T10:00:00'],
      ['ملاحظات/ب.md', 1700000000002, 0, 'عنوان', 'done', [], 1, '2024-02-01T10:00:00', '2024-02-01T10:00:00', ['source: web']],
    ];
    expect(fromPacked(list, asObject)).toEqual([
      { rel: 'nb/a.md', modifiedMs: 1700000000001, title: 'Alpha', status: 'active', tags: ['work', 'idea'], pinned: false, created: '2024-01-01T10:00:00', updated: '2024-01-02T10:00:00', hasText: true, keptLines: undefined, index: 0 },
      { rel: 'ملاحظات/ب.md', modifiedMs: 1700000000002, title: 'عنوان', status: 'done', tags: [], pinned: true, created: '2024-02-01T10:00:00', updated: '2024-02-01T10:00:00', hasText: false, keptLines: ['source: web'], index: 1 },
    ]);
  });

  it('refuse what is not a list of records', () => {
    const good = ['nb/a.md', 1, 1, 't', 'active', [], 0, '', ''];
    const spoilt = [{}, [['nb/a.md', 1]], [good, ['nb/b.md', '1', 1, 't', 'active', [], 0, '', '']], [['nb/a.md', 1, 1, 't', 'active', [2], 0, '', '']], [['nb/a.md', 1, 2, 't', 'active', [], 0, '', '']], [[...good, 'kept']]];
    for (const bad of spoilt) expect(() => fromPacked(bad, asObject)).toThrow();
  });
});
