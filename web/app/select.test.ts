import { describe, expect, it } from 'vitest';
import { parseNote, serializeNote, type Note, type Status } from '../model';
import { compareText, createShownNotes, filterInStep, filterKey, firstNote, indexOfRel, notebookChoices, positionsOf, replaceAt, replacedAt, shownNotes, sortNotes, type ListFilter } from './select';

function note(rel: string, fields: Partial<Pick<Note, 'title' | 'status' | 'tags' | 'pinned' | 'updated'>> = {}): Note {
  return parseNote(
    rel,
    serializeNote({ title: rel, status: 'active', tags: [], pinned: false, created: '2025-01-01T00:00:00', updated: '2025-01-01T00:00:00', body: '', ...fields }),
  );
}

const ALL: ListFilter = { view: 'all', selectedNotebook: null, statusFilter: 'all', tagFilter: null };
const rels = (notes: readonly Note[]) => notes.map((n) => n.rel);

describe('shownNotes', () => {
  const library = [
    note('inbox/a.md', { updated: '2025-03-01T10:00:00', tags: ['work'] }),
    note('inbox/b.md', { updated: '2025-03-01T10:00:00', status: 'done' }),
    note('work/c.md', { updated: '2026-01-01T00:00:00', tags: ['work', 'idea'] }),
    note('work/deep/d.md', { updated: '2024-01-01T00:00:00', pinned: true }),
    note('workshop/e.md', { updated: '2025-06-01T00:00:00' }),
    note('dev-log/2025-06-01.md', { updated: '2025-06-02T00:00:00' }),
    note('.trash/f.md', { updated: '2027-01-01T00:00:00', pinned: true }),
    note('.trash/sub/g.md', { updated: '2020-01-01T00:00:00' }),
  ];

  it.each<[string, Partial<ListFilter>, string[]]>([
    // Pinned from long ago stays on top; equal `updated` keeps the listing order (a before b).
    ['all', {}, ['work/deep/d.md', 'work/c.md', 'dev-log/2025-06-01.md', 'workshop/e.md', 'inbox/a.md', 'inbox/b.md']],
    ['pinned', { view: 'pinned' }, ['work/deep/d.md']],
    ['trash, nested folders too', { view: 'trash' }, ['.trash/f.md', '.trash/sub/g.md']],
    ['a view with a folder', { view: 'devlog' }, ['dev-log/2025-06-01.md']],
    ['a notebook and what lies below it, not its namesakes', { selectedNotebook: 'work' }, ['work/deep/d.md', 'work/c.md']],
    ['the notebook wins over the view folder', { view: 'snippets', selectedNotebook: 'inbox' }, ['inbox/a.md', 'inbox/b.md']],
    ['status', { statusFilter: 'done' as Status }, ['inbox/b.md']],
    ['tag', { tagFilter: 'work' }, ['work/c.md', 'inbox/a.md']],
    ['tag and notebook together', { tagFilter: 'work', selectedNotebook: 'inbox' }, ['inbox/a.md']],
    ['nothing', { tagFilter: 'none' }, []],
  ])('%s', (_, filter, expected) => {
    expect(rels(shownNotes(library, { ...ALL, ...filter }))).toEqual(expected);
  });
});

describe('sorting', () => {
  it('orders timestamps and other texts alike, and keeps equal notes in listing order', () => {
    const odd = [
      note('a.md', { updated: '2025-01-02T00:00:00' }),
      note('b.md', { updated: 'yesterday' }),
      note('c.md', { updated: '2025-01-10T00:00:00' }),
      note('d.md', { updated: 'yesterday' }),
      note('e.md', { updated: '2025-01-02T00:00:00' }),
    ];
    const collator = new Intl.Collator();
    const expected = [...odd].sort((x, y) => collator.compare(y.updated, x.updated));
    expect(rels(sortNotes(odd))).toEqual(rels(expected));
    expect(rels(sortNotes(odd))).toEqual(['b.md', 'd.md', 'c.md', 'a.md', 'e.md']);
    // Texts one step from a stamp are texts: the list goes by the collator.
    // (Read as stamps, each would be the newest.)
    for (const near of ['2025-01-02 00:00:02', '2025/01/02T00:00:02', '2025-01-02T00-00-02', '2025-01-02T00:00:2', '2025-01-02T00:00:002', '2025-01-0:T00:00:02', '٢٠٢٥-01-02T00:00:02']) {
      const list = [note('a.md', { updated: '2025-01-02T00:00:00' }), note('b.md', { updated: near }), note('c.md', { updated: '2025-01-02T00:00:01' })];
      const byCollator = [...list].sort((x, y) => collator.compare(y.updated, x.updated));
      expect(rels(sortNotes(list)), near).toEqual(rels(byCollator));
    }
    // Timestamps only: pinned first, newest first, equal ones in listing order.
    const stamped = [
      note('a.md', { updated: '2025-01-02T00:00:00' }),
      note('b.md', { updated: '2025-01-10T00:00:00', pinned: true }),
      note('c.md', { updated: '2025-01-02T00:00:00' }),
      note('d.md', { updated: '2025-01-10T00:00:00' }),
      note('e.md', { updated: '2025-01-02T00:00:00', pinned: true }),
      note('f.md', { updated: '2025-01-02T00:00:00' }),
    ];
    expect(rels(sortNotes(stamped))).toEqual(['b.md', 'e.md', 'd.md', 'a.md', 'c.md', 'f.md']);
    // Seeded lists of stamps that differ in any one digit, with ties and pins: the order of
    // their texts, newest first, equal ones as listed.
    let seed = 11;
    const next = (n: number) => (seed = (seed * 1103515245 + 12345) % 2 ** 31) % n;
    const digits = (n: number, width: number) => String(n).padStart(width, '0');
    for (let round = 0; round < 50; round++) {
      const notes = Array.from({ length: 2 + next(40) }, (_, i) => {
        const stamp = `${digits(1990 + next(3) * 17, 4)}-${digits(1 + next(2) * 9, 2)}-${digits(1 + next(3), 2)}T${digits(next(3) * 11, 2)}:${digits(next(2) * 59, 2)}:${digits(next(3), 2)}`;
        return note(`n${i}.md`, { updated: stamp, pinned: next(5) === 0 });
      });
      const expected = notes
        .map((n, i) => ({ n, i }))
        .sort((a, b) => Number(b.n.pinned) - Number(a.n.pinned) || (a.n.updated === b.n.updated ? a.i - b.i : a.n.updated < b.n.updated ? 1 : -1))
        .map(({ n }) => n);
      expect(rels(sortNotes(notes)), `round ${round}`).toEqual(rels(expected));
    }
    // Long lists, sorted another way: stamps that differ in every digit, the extremes among them.
    for (let round = 0; round < 4; round++) {
      const notes = Array.from({ length: 1000 + next(3000) }, (_, i) => {
        const pick = next(6);
        const stamp =
          pick === 0 ? '0000-00-00T00:00:00'
          : pick === 1 ? '9999-99-99T99:99:99'
          : `${digits(next(10_000), 4)}-${digits(next(100), 2)}-${digits(next(100), 2)}T${digits(next(3), 2)}:${digits(next(100), 2)}:${digits(next(100), 2)}`;
        return note(`n${i}.md`, { updated: stamp, pinned: next(7) === 0 });
      });
      const expected = notes
        .map((n, i) => ({ n, i }))
        .sort((a, b) => Number(b.n.pinned) - Number(a.n.pinned) || (a.n.updated === b.n.updated ? a.i - b.i : a.n.updated < b.n.updated ? 1 : -1))
        .map(({ n }) => n);
      expect(rels(sortNotes(notes)), `long round ${round}`).toEqual(rels(expected));
    }
  });

  it('finds the first note of the list order without sorting', () => {
    // Seeded, so a failure repeats: pins, equal and odd timestamps, the trash.
    let seed = 7;
    const next = (n: number) => (seed = (seed * 1103515245 + 12345) % 2 ** 31) % n;
    const stamps = ['2025-01-02T00:00:00', '2025-01-10T00:00:00', 'yesterday', '2024-12-31T23:59:59', ''];
    for (let round = 0; round < 200; round++) {
      const notes = Array.from({ length: 1 + next(8) }, (_, i) =>
        note(`${next(4) === 0 ? '.trash/' : ''}n${i}.md`, { updated: stamps[next(stamps.length)] || '2025-01-02T00:00:00', pinned: next(3) === 0 }),
      );
      expect(firstNote(notes)?.rel, `round ${round}`).toBe(sortNotes(notes.filter((n) => !n.rel.startsWith('.trash/')))[0]?.rel);
    }
    // Texts the collator holds equal though they differ (composed and decomposed): the earlier listed stays first.
    const equal = [note('a.md', { updated: 'caf\u00e9' }), note('b.md', { updated: 'cafe\u0301' })];
    expect(firstNote(equal)?.rel).toBe('a.md');
    expect(firstNote([...equal].reverse())?.rel).toBe('b.md');
  });

  it('agrees with the collator on timestamps', () => {
    const collator = new Intl.Collator();
    const samples = ['2025-01-02T00:00:00', '2025-01-10T00:00:00', '2024-12-31T23:59:59', '2025-01-02T00:00:01', '1999-01-01T00:00:00'];
    for (const a of samples) for (const b of samples) expect(Math.sign(compareText(a, b))).toBe(Math.sign(collator.compare(a, b)));
  });
});

describe('createShownNotes', () => {
  // A small random library: the memoised list must always equal a fresh computation.
  function rng(seed: number) {
    return () => {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return seed / 0x7fffffff;
    };
  }

  it('follows single edits, filter changes and re-reads exactly like shownNotes', () => {
    const rand = rng(7);
    const pick = <T,>(xs: readonly T[]) => xs[Math.floor(rand() * xs.length)];
    const folders = ['inbox', 'work', 'work/deep', '.trash', 'snippets'];
    const stamps = ['2025-01-01T00:00:00', '2025-01-02T00:00:00', '2025-02-01T00:00:00', 'someday'];
    const statuses: Status[] = ['active', 'on-hold', 'done', 'dropped'];
    const make = (i: number) =>
      note(`${pick(folders)}/n${i}.md`, { updated: pick(stamps), pinned: rand() < 0.15, status: pick(statuses), tags: rand() < 0.5 ? ['t'] : [] });
    let notes = Array.from({ length: 60 }, (_, i) => make(i));
    const filters: ListFilter[] = [
      ALL,
      { ...ALL, view: 'trash' },
      { ...ALL, view: 'pinned' },
      { ...ALL, selectedNotebook: 'work' },
      { ...ALL, statusFilter: 'done' },
      { ...ALL, tagFilter: 't' },
    ];
    const shown = createShownNotes();
    let filter = ALL;
    let before: Note[] = [];
    let kept = 0;
    for (let step = 0; step < 600; step++) {
      const r = rand();
      const edits = r < 0.75 ? (rand() < 0.1 ? 2 : 1) : 0;
      if (edits > 0) {
        // Edits of one note in place: mostly as editCurrent makes them, sometimes
        // as a plain copy, and now and then two before the list is read again.
        for (let e = 0; e < edits; e++) {
          const at = Math.floor(rand() * notes.length);
          const old = notes[at];
          const edited = { ...old, updated: pick(stamps), pinned: rand() < 0.1 ? !old.pinned : old.pinned, status: rand() < 0.2 ? pick(statuses) : old.status };
          notes = rand() < 0.7 ? replaceAt(notes, at, edited) : notes.map((n, i) => (i === at ? edited : n));
        }
      } else if (r < 0.85) {
        filter = pick(filters);
      } else if (r < 0.95) {
        notes = notes.map((n) => ({ ...n }));
      } else {
        notes = [...notes.slice(1), make(1000 + step)];
      }
      const after = shown({ notes, ...filter });
      expect(rels(after), `step ${step}`).toEqual(rels(shownNotes(notes, filter)));
      // The list's readers take "made by replaceAt" to mean "same order": it must
      // never be claimed wrongly, and an edit that keeps the order must be told so.
      const sameOrder = replacedAt(before, after) !== -2;
      if (sameOrder) expect(rels(after), `step ${step}`).toEqual(rels(before));
      else if (edits === 1) expect(rels(after), `step ${step}: an edit kept the order, unannounced`).not.toEqual(rels(before));
      if (sameOrder && before !== after) kept++;
      before = after;
    }
    // The fast path was taken, not just allowed.
    expect(kept).toBeGreaterThan(50);
  });

  it('answers the same array while nothing changed', () => {
    const notes = [note('inbox/a.md'), note('inbox/b.md')];
    const shown = createShownNotes();
    const first = shown({ notes, ...ALL });
    expect(shown({ notes, ...ALL })).toBe(first);
    expect(filterKey({ ...ALL, tagFilter: 'null' })).not.toBe(filterKey(ALL));
    // An edit of a note the list does not show (here: in the trash) leaves it alone.
    const library = [...notes, note('.trash/c.md')];
    const inbox = shown({ notes: library, ...ALL });
    expect(shown({ notes: replaceAt(library, 2, { ...library[2], title: 'C2' }), ...ALL })).toBe(inbox);
  });
});

describe('replaceAt and replacedAt', () => {
  const a = note('inbox/a.md');
  const b = note('inbox/b.md');
  const c = note('inbox/c.md');
  const list = [a, b, c];
  const b2 = { ...b, title: 'B2' };

  it.each<[string, () => [readonly Note[], readonly Note[]], number]>([
    ['the same list', () => [list, list], -1],
    ['a copy with the same records', () => [list, [...list]], -1],
    ['one note replaced by replaceAt', () => [list, replaceAt(list, 1, b2)], 1],
    ['one note replaced by a plain copy', () => [list, [a, b2, c]], 1],
    ['another note put in its place', () => [list, replaceAt(list, 1, c)], -2],
    ['two notes replaced, one step at a time', () => [list, replaceAt(replaceAt(list, 0, { ...a }), 1, b2)], -2],
    ['a reorder', () => [list, [b, a, c]], -2],
    ['a note more', () => [list, [...list, note('inbox/d.md')]], -2],
  ])('%s', (_, make, expected) => {
    const [prev, next] = make();
    expect(replacedAt(prev, next)).toBe(expected);
  });

  it('leaves the older list alone and keeps the positions of the rels', () => {
    const next = replaceAt(list, 2, { ...c, title: 'C2' });
    expect(list.map((n) => n.title)).toEqual(['inbox/a.md', 'inbox/b.md', 'inbox/c.md']);
    expect(next.map((n) => n.title)).toEqual(['inbox/a.md', 'inbox/b.md', 'C2']);
    expect([...positionsOf(next)]).toEqual([['inbox/a.md', 0], ['inbox/b.md', 1], ['inbox/c.md', 2]]);
    expect(positionsOf(replaceAt(next, 0, b)).get('inbox/b.md')).toBe(0);
  });

  it('finds a rel by scanning the list or by its map alike: the first of the rel', () => {
    const twice = [a, b, { ...b, title: 'later b' }, c];
    const scanned = ['inbox/b.md', 'inbox/c.md', 'inbox/none.md'].map((rel) => indexOfRel(twice, rel));
    expect(scanned).toEqual([1, 3, undefined]);
    positionsOf(twice);
    expect(['inbox/b.md', 'inbox/c.md', 'inbox/none.md'].map((rel) => indexOfRel(twice, rel))).toEqual(scanned);
  });
});

describe('filterInStep', () => {
  it('answers what a fresh filter answers through edits, moves, trashing and re-reads', () => {
    const taken = (n: Note) => !n.rel.startsWith('.trash/') && n.status !== 'dropped';
    const kept = filterInStep(taken);
    let list: Note[] = Array.from({ length: 40 }, (_, i) => note(i % 4 === 0 ? `.trash/n${i}.md` : `inbox/n${i}.md`, { status: i % 3 ? 'active' : 'dropped' }));
    let seed = 3;
    const next = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2 ** 31), seed % n);
    let previous = kept(list);
    for (let step = 0; step < 600; step++) {
      const at = next(list.length);
      const was = list[at];
      const kind = next(7);
      // Edits in place (the usual case), one that takes a note in or out, a note going to or
      // from the trash, a moved note, a new list of the same notes.
      if (kind < 3) list = replaceAt(list, at, { ...was, title: `t${step}` });
      else if (kind === 3) list = replaceAt(list, at, { ...was, status: was.status === 'dropped' ? 'active' : 'dropped' });
      else if (kind === 4) list = replaceAt(list, at, { ...was, rel: was.rel.startsWith('.trash/') ? was.rel.slice(7) : `.trash/${was.rel}` });
      else if (kind === 5) list = [...list.slice(0, at), ...list.slice(at + 1), { ...was }];
      else list = [...list];
      const got = kept(list);
      expect(got).toEqual(list.filter(taken));
      // An edit of a note left out, or no change at all, answers the very same list.
      if (kind === 6 || (kind < 3 && !taken(was))) expect(got).toBe(previous);
      previous = got;
    }
  });
});

it('offers every visible folder and the fixed ones once, sorted', () => {
  expect(notebookChoices(['.trash', 'inbox', 'work', 'work/a', 'snippets', '.git'])).toEqual(['inbox', 'snippets', 'templates', 'work', 'work/a']);
});
