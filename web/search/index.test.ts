import { describe, expect, it } from 'vitest';
import { createSearchClient, type Scheduler, type SearchClient, type ToWorker } from './client';
import { buildSearchIndex, searchRels, type Indexable } from './options';
import { inProcessPort } from './port';
import { checkPostings, PackedEntry, packPostings, SearchIndexStore, unpackPostings } from './store';
import type { BodySource } from './worker';
import { noteBody } from '../model/note';

/** A text as the host's listing carries it: UTF-8 inside a JSON string. */
const listedBytes = (text: string) => new TextEncoder().encode(JSON.stringify(text).slice(1, -1));

const note = (rel: string, title: string, body = '', tags: string[] = []): Indexable => ({ rel, title, body, tags });

describe('search answers', () => {
  const notes = [
    note('a.md', 'أمن الشبكات', 'حول الإنترنت'),
    note('b.md', 'Meeting', 'المدرسة الجديدة'),
    note('c.md', 'Build', 'a well-known file.name here'),
    note('d.md', 'Plain', 'مُحَمَّد وكتـــاب'),
    note('e.md', 'Words', 'kitchen ktichen kitten matrix'),
    note('f.md', 'Tagged', '', ['release-plan']),
  ];
  const index = buildSearchIndex(notes);
  it.each([
    ['bare alef finds hamza', 'امن', ['a.md']],
    ['hamza finds bare alef', 'الانترنت', ['a.md']],
    ['alef below in query', 'الإنترنت', ['a.md']],
    ['teh marbuta finds heh', 'المدرسه', ['b.md']],
    ['heh finds teh marbuta', 'المدرسة', ['b.md']],
    ['diacritics in the note', 'محمد', ['d.md']],
    ['diacritics and tatweel in the query', 'كِتـاب', ['d.md']],
    ['part of a hyphenated word', 'known', ['c.md']],
    ['part of a dotted word', 'name', ['c.md']],
    ['tags are searched', 'release', ['f.md']],
    ['punctuation only finds nothing', '!?-—', []],
    ['marks only find nothing', '\u064E\u0651', []],
  ])('%s', (_name, query, expected) => {
    expect(searchRels(index, query)).toEqual(expected);
  });

  it('title hits rank above body hits', () => {
    const ranked = buildSearchIndex([note('body.md', 'Other', 'alpha'), note('title.md', 'Alpha', 'other')]);
    expect(searchRels(ranked, 'alpha')).toEqual(['title.md', 'body.md']);
  });

  it('keeps at most eight hits', () => {
    const many = buildSearchIndex(Array.from({ length: 12 }, (_, i) => note(`n${i}.md`, `common ${i}`)));
    expect(searchRels(many, 'common')).toHaveLength(8);
  });
});

describe('fuzzy matches by query length', () => {
  // [indexed word, query]: the query is the word with `edits` letters changed.
  const cases: [number, string, string, boolean][] = [
    [3, 'cat', 'cut', false],
    [3, 'category', 'cat', true], // prefix
    [4, 'kind', 'kimd', true],
    [4, 'kind', 'kmmd', false],
    [9, 'abcdefghi', 'abcdefgxi', true],
    [9, 'abcdefghi', 'abcdefxyi', false],
    [10, 'abcdefghij', 'abcdefgxyj', true],
    [10, 'abcdefghij', 'abcdewxyij', false],
    [16, 'abcdefghijklmnop', 'abcdefghijklmxyp', true],
    [17, 'abcdefghijklmnopq', 'abcdefghijklmwxyq', true],
    [17, 'abcdefghijklmnopq', 'abcdefghijklwxyzq', false],
    [24, 'abcdefghijklmnopqrstuvwx', 'abcdefghijklmnopqrs1234x', true],
    [37, 'a'.repeat(37), 'a'.repeat(31) + 'bbbbbb', true],
    [40, 'a'.repeat(40), 'a'.repeat(33) + 'bbbbbbb', false],
    [4, 'كتاب', 'كتيب', true],
  ];
  it.each(cases)('length %i: %s against %s matches: %s', (_length, word, query, matches) => {
    const index = buildSearchIndex([note('x.md', 'x', word)]);
    expect(searchRels(index, query)).toEqual(matches ? ['x.md'] : []);
  });
});

// A seeded generator, so a failing sequence can be replayed.
function random(seed: number) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const pick = <T>(list: readonly T[]): T => list[Math.floor(next() * list.length)];
  return { next, pick };
}

const WORDS = ['alpha', 'alphabet', 'beta', 'gamma', 'kitchen', 'kitten', 'مدرسة', 'مدرسه', 'أمن', 'امن', 'الإنترنت', 'build', 'builder', 'release-plan', 'file.name', 'zeta', 'ذهب', 'ذهبت'];
const QUERIES = ['a', 'al', 'alp', 'alpha', 'kitchn', 'مدرسه', 'امن', 'build plan', 'الانترنت', 'z', 'name', 'beta gamma', 'kitten zeta', 'ذهب'];

/** Runs the scheduler's tasks until none is left; answers from the in-process worker come as microtasks. */
function manualScheduler(): Scheduler & { flush(): Promise<void> } {
  const tasks: (() => void)[] = [];
  let clock = 0;
  return {
    later: (run) => void tasks.push(run),
    // Each look at the clock costs a millisecond, so passes are cut into many batches.
    now: () => clock++,
    async flush() {
      for (let task = tasks.shift(); task; task = tasks.shift()) {
        task();
        await Promise.resolve();
      }
    },
  };
}

async function answers(client: SearchClient, scheduler: { flush(): Promise<void> }): Promise<string[][]> {
  const results: string[][] = [];
  for (const query of QUERIES) {
    const answer = client.search(query);
    await scheduler.flush();
    results.push((await answer) ?? ['superseded']);
  }
  return results;
}

describe('the kept index answers as a fresh one', () => {
  it.each([1, 2, 3, 4, 5, 6])('after a random history of edits (seed %i)', async (seed) => {
    const { next, pick } = random(seed);
    const text = (n: number) => Array.from({ length: n }, () => pick(WORDS)).join(pick([' ', ' ', '\n', ', ']));
    let notes: Indexable[] = Array.from({ length: 20 }, (_, i) => note(`n${i}.md`, text(2), text(8), [pick(WORDS)]));
    let made = notes.length;
    const scheduler = manualScheduler();
    const client = createSearchClient(inProcessPort(), { scheduler, budgetMs: 3 });

    for (let round = 0; round < 25; round++) {
      const steps = 1 + Math.floor(next() * 4);
      for (let s = 0; s < steps; s++) {
        const roll = next();
        const at = Math.floor(next() * notes.length);
        if (roll < 0.35 && notes.length > 0) notes = notes.map((n, i) => (i === at ? { ...n, body: n.body + ' ' + text(2) } : n));
        else if (roll < 0.45 && notes.length > 0) notes = notes.map((n, i) => (i === at ? { ...n, title: text(2), tags: [pick(WORDS), pick(WORDS)] } : n));
        else if (roll < 0.6) notes = [...notes, note(`new/n${made++}.md`, text(2), text(6))];
        else if (roll < 0.72 && notes.length > 0) notes = notes.map((n, i) => (i === at ? { ...n, rel: `moved/${made++}.md` } : n));
        else if (roll < 0.85 && notes.length > 0) notes = notes.filter((_, i) => i !== at);
        // A reload: every record new, most unchanged.
        else notes = notes.map((n) => ({ ...n, tags: [...n.tags] }));
        if (next() < 0.5) client.sync(notes);
      }
      client.sync(notes);
      const fresh = buildSearchIndex(notes);
      expect(await answers(client, scheduler)).toEqual(QUERIES.map((query) => searchRels(fresh, query)));
    }
    client.close();
  });

  it.each([1, 2, 3, 4])('with most notes sent by their head, the worker finding their bodies (seed %i)', async (seed) => {
    const { next, pick } = random(seed);
    const text = (n: number) => Array.from({ length: n }, () => pick(WORDS)).join(pick([' ', '\n']));
    // The files on disk, and the page's list: heads of those files, or whole records the page edited.
    let clock = 1;
    const disk = new Map<string, { ms: number; text: string }>();
    const writeDisk = (rel: string, title: string, body: string) => {
      disk.set(rel, { ms: ++clock, text: `---\ntitle: ${title}\n---\n\n${body}` });
      return clock;
    };
    const head = (rel: string, title: string, tags: string[], body: string): Indexable => {
      const ms = writeDisk(rel, title, body);
      return { rel, title, tags, body: body.slice(0, 5), partial: true, modifiedMs: ms };
    };
    const wholeBody = (n: Indexable) => (n.partial ? noteBody(disk.get(n.rel)!.text) : n.body);
    const source: BodySource = {
      async listAll(each) {
        // The listing streams in while the page goes on sending changes; most texts come with
        // their bytes as the host writes them, to be counted undecoded.
        for (const [rel, file] of [...disk]) {
          await Promise.resolve();
          each(rel, file.ms, () => file.text, rel.length % 3 ? listedBytes(file.text) : undefined);
        }
      },
      readNote: async (rel) => {
        const file = disk.get(rel);
        return file ? { content: file.text, modified_ms: file.ms } : null;
      },
    };
    let notes: Indexable[] = Array.from({ length: 20 }, (_, i) => head(`n${i}.md`, text(2), [pick(WORDS)], text(8)));
    let made = notes.length;
    const scheduler = manualScheduler();
    const client = createSearchClient(inProcessPort(source), { scheduler, budgetMs: 3 });
    for (let round = 0; round < 20; round++) {
      for (let s = 1 + Math.floor(next() * 4); s > 0; s--) {
        const roll = next();
        const at = Math.floor(next() * notes.length);
        const n = notes[at];
        if (roll < 0.3 && n) notes = notes.map((x, i) => (i === at ? { ...x, partial: undefined, body: wholeBody(x) + ' ' + text(2) } : x));
        else if (roll < 0.55 && n) notes = notes.map((x, i) => (i === at ? head(x.rel, x.title, x.tags as string[], text(6)) : x));
        else if (roll < 0.62 && n && !n.partial) notes = notes.map((x, i) => (i === at ? { ...x, title: text(2), tags: [pick(WORDS)] } : x));
        else if (roll < 0.7) notes = [...notes, head(`new/n${made++}.md`, text(2), [], text(6))];
        else if (roll < 0.8 && n) notes = notes.filter((_, i) => i !== at);
        else notes = notes.map((x) => ({ ...x, tags: [...x.tags] }));
        if (next() < 0.5) client.sync(notes);
      }
      client.sync(notes);
      const fresh = buildSearchIndex(notes.map((x) => ({ ...x, body: wholeBody(x) })));
      expect(await answers(client, scheduler)).toEqual(QUERIES.map((query) => searchRels(fresh, query)));
    }
    client.close();
  });

  it('the store and a fresh index agree on scores, not only on order', () => {
    const store = new SearchIndexStore();
    const a = note('a.md', 'alpha beta', 'gamma gamma alpha');
    const b = note('b.md', 'beta', 'alpha');
    store.apply({ upsert: [{ ...a, tagText: '' }, { ...b, tagText: '' }], remove: [] });
    store.apply({ upsert: [{ ...a, body: 'other', tagText: '' }], remove: ['b.md'] });
    store.apply({ upsert: [{ ...b, tagText: '' }, { ...a, tagText: '' }], remove: [] });
    const fresh = buildSearchIndex([a, b]);
    expect(store.search('alpha')).toEqual(searchRels(fresh, 'alpha'));
    expect(store.size).toBe(2);
  });

  it('adds a note with its words counted first, into the same index the library adds word by word', () => {
    const notes = [
      note('a.md', 'Alpha alpha ALPHA', 'gamma Gamma gamma beta\nالأمن امن أمن', ['x', 'x']),
      note('b.md', 'Beta', 'beta alpha — ـــ مُحَمَّد', []),
      note('c.md', '', ''),
    ];
    const store = new SearchIndexStore();
    store.apply({ upsert: notes.map((n) => ({ rel: n.rel, title: n.title, body: n.body, tagText: n.tags.join(' ') })), remove: [] });
    const library = buildSearchIndex(notes);
    const same = () => {
      const fresh = library.toJSON();
      const saved = store.toSaved();
      expect({ ...saved.index, index: fresh.index }).toEqual(fresh);
      expect(saved.terms).toEqual(fresh.index.map(([term, fields]) => [term, packPostings(fields as never)]));
    };
    same();
    // Taken out each distinct term at once, as the library leaves it taking one word at a time.
    store.apply({ upsert: [], remove: ['a.md'] });
    library.remove({ rel: 'a.md', title: notes[0]!.title, body: notes[0]!.body, tagText: 'x x' });
    same();
  });

  it('saves its terms packed and reads them back into the same index, refusing postings it did not write', () => {
    const notes = [note('a.md', 'Alpha', 'gamma gamma beta الأمن'), note('b.md', 'Beta', 'beta alpha', ['x']), note('c.md', 'Gamma', 'gamma')];
    const store = new SearchIndexStore();
    store.apply({ upsert: notes.map((n) => ({ rel: n.rel, title: n.title, body: n.body, tagText: n.tags.join(' ') })), remove: ['b.md'] });
    store.apply({ upsert: [{ rel: 'b.md', title: 'Beta', body: 'beta alpha', tagText: 'x' }], remove: [] });
    const saved = JSON.parse(JSON.stringify(store.toSaved()));
    const back = SearchIndexStore.fromSaved(saved)!;
    // The term tree lists its terms in an order that depends on how it was filled; the terms are the same.
    const again = back.toSaved();
    expect({ ...again, terms: [] }).toEqual({ ...saved, terms: [] });
    expect(new Map(again.terms)).toEqual(new Map(saved.terms));
    expect(back.search('gamma')).toEqual(store.search('gamma'));
    // Not a text; a count missing; fewer notes than counted; a step of 0 after the first; a count of 0; a
    // field twice; a number left unfinished; characters the packing never writes.
    for (const wrong of [[0, 1, 1, 1], '0', '0211', '021101', '0110', '01110111', '011A', '01!1', '01١1']) {
      expect(() => unpackPostings(wrong), JSON.stringify(wrong)).toThrow();
      expect(SearchIndexStore.fromSaved({ ...saved, terms: [['gamma', wrong]] }), JSON.stringify(wrong)).toBeNull();
    }
    // The check a load makes without unpacking agrees with unpacking, on random texts of the packing's characters.
    const { next, pick } = random(3);
    const chars = [...'0123456789abcdefghijklmnopqrstuvABCDEFGHIJKLMNOPQRSTUVWXYZ-_.~()', '!'];
    let valid = 0;
    for (let round = 0; round < 3000; round++) {
      const text = Array.from({ length: next() < 0.5 ? Math.floor(next() * 8) : Math.floor(next() * 24) }, () => (next() < 0.6 ? pick(['0', '1', '2', '3']) : pick(chars))).join('');
      const passes = (read: (packed: string) => unknown) => {
        try {
          read(text);
          return true;
        } catch {
          return false;
        }
      };
      const unpacks = passes(unpackPostings);
      valid += unpacks ? 1 : 0;
      expect(passes(checkPostings), text).toBe(unpacks);
    }
    // Both kinds come up.
    expect(valid).toBeGreaterThan(300);
    expect(valid).toBeLessThan(2700);
    // Field 0: notes 3 (once) and 7 (twice); field 2: note 1009 (once), its step 1009 written in two characters.
    expect(unpackPostings('023142' + '21)h1')).toEqual(new Map([[0, new Map([[3, 1], [7, 2]])], [2, new Map([[1009, 1]])]]));
    expect(packPostings({ 0: { 3: 1, 7: 2 }, 2: { 1009: 1 } })).toBe('02314221)h1');
  });

  it('makes a saved term\'s maps only when the term is first used, and they are the maps it was saved with', () => {
    const packed = '02314221)h1';
    const whole = unpackPostings(packed);
    const used: [string, (entry: PackedEntry) => unknown, unknown][] = [
      ['size', (e) => e.size, 2],
      ['get', (e) => e.get(2), whole.get(2)],
      ['has', (e) => e.has(1), false],
      ['iteration', (e) => new Map(e), whole],
      ['keys', (e) => [...e.keys()], [0, 2]],
      ['delete', (e) => (e.delete(0), new Map(e)), new Map([[2, whole.get(2)]])],
      ['set', (e) => (e.set(1, new Map([[5, 1]])), e.size), 3],
    ];
    for (const [name, use, expected] of used) {
      const entry = new PackedEntry(packed);
      expect(entry.made, name).toBe(false);
      expect(use(entry), name).toEqual(expected);
      expect(entry.made, name).toBe(true);
    }
    expect(() => new PackedEntry('0211')).toThrow();

    const notes = [note('a.md', 'Alpha', 'gamma gamma beta'), note('b.md', 'Beta', 'beta alpha'), note('c.md', 'Gamma', 'gamma')];
    const store = new SearchIndexStore();
    store.apply({ upsert: notes.map((n) => ({ rel: n.rel, title: n.title, body: n.body, tagText: '' })), remove: [] });
    const back = SearchIndexStore.fromSaved(JSON.parse(JSON.stringify(store.toSaved())))!;
    const tree = (back as unknown as { index: { _index: Iterable<[string, PackedEntry]> } }).index._index;
    const made = () => [...tree].filter(([, entry]) => entry.made).map(([term]) => term);
    expect(made()).toEqual([]);
    expect(back.search('gamma')).toEqual(store.search('gamma'));
    expect(made()).toEqual(['gamma']);
  });

  it('gathers a fresh index\'s postings without maps, and saves and answers as the maps would', () => {
    // Forty notes, so note ids take two characters once packed; terms in several fields, counted.
    const notes = Array.from({ length: 40 }, (_, i) => note(`n${i}.md`, i % 3 ? `Alpha ${i}` : 'Beta', `gamma ${'delta '.repeat(i % 4)}alpha`, i % 5 ? [] : ['alpha']));
    const store = new SearchIndexStore();
    store.apply({ upsert: notes.map((n) => ({ rel: n.rel, title: n.title, body: n.body, tagText: n.tags.join(' ') })), remove: [] });
    const tree = (store as unknown as { index: { _index: Iterable<[string, PackedEntry]> } }).index._index;
    expect([...tree].every(([, entry]) => !entry.made)).toBe(true);
    const gathered = store.toSaved();
    for (const [, entry] of tree) expect(entry.size).toBeGreaterThan(0);
    expect([...tree].every(([, entry]) => entry.made)).toBe(true);
    expect(store.toSaved()).toEqual(gathered);
    const fresh = buildSearchIndex(notes);
    for (const query of ['alpha', 'delta', 'gam', 'beta 7']) expect(store.search(query), query).toEqual(searchRels(fresh, query));

    // A note retitled keeps its id: its new title's terms join notes of later ids, and the
    // index saved after reads back into the same answers.
    const again = new SearchIndexStore();
    again.apply({ upsert: notes.map((n) => ({ rel: n.rel, title: n.title, body: n.body, tagText: n.tags.join(' ') })), remove: [] });
    const retitled = notes.map((n) => (n.rel === 'n3.md' ? { ...n, title: 'Alpha omega 39', tags: ['delta'] } : n));
    again.apply({ upsert: [{ rel: 'n3.md', title: 'Alpha omega 39', body: notes[3]!.body, tagText: 'delta' }], remove: [] });
    const saved = again.toSaved();
    const back = SearchIndexStore.fromSaved(JSON.parse(JSON.stringify(saved)))!;
    for (const [, entry] of (again as unknown as { index: { _index: Iterable<[string, PackedEntry]> } }).index._index) expect(entry.size).toBeGreaterThan(0);
    expect(again.toSaved()).toEqual(saved);
    const now = buildSearchIndex(retitled);
    for (const query of ['alpha', 'omega', 'delta', '39', 'beta']) {
      expect(again.search(query), query).toEqual(searchRels(now, query));
      expect(back.search(query), query).toEqual(searchRels(now, query));
    }
  });
});

describe('search client', () => {
  it('answers only once a whole list is in, and a newer query takes the place of one not yet sent', async () => {
    const scheduler = manualScheduler();
    const client = createSearchClient(inProcessPort(), { scheduler, budgetMs: 1 });
    client.sync(Array.from({ length: 200 }, (_, i) => note(`n${i}.md`, `note ${i}`, i === 199 ? 'last' : 'x')));
    const first = client.search('x');
    const second = client.search('last');
    expect(client.ready).toBe(false);
    await scheduler.flush();
    expect(await first).toBeNull();
    expect(await second).toEqual(['n199.md']);
    expect(client.ready).toBe(true);
  });

  it('sends a long list in batches of at most its size, and answers for the whole list', async () => {
    const scheduler = manualScheduler();
    const inner = inProcessPort();
    const sizes: number[] = [];
    const port = { ...inner, post: (m: ToWorker) => (m.kind === 'changes' && sizes.push(m.changes.upsert.length), inner.post(m)) };
    // A clock that never moves: only the size ends a batch.
    const client = createSearchClient(port, { scheduler: { ...scheduler, now: () => 0 }, batchDocs: 16 });
    client.sync(Array.from({ length: 100 }, (_, i) => note(`n${i}.md`, `note ${i}`, i === 99 ? 'last' : 'x')));
    expect(await Promise.all([client.search('last'), scheduler.flush()]).then(([r]) => r)).toEqual(['n99.md']);
    expect(sizes).toEqual([16, 16, 16, 16, 16, 16, 4]);
  });

  it('sends nothing for a reload of unchanged notes and tells when a pass changed the index', async () => {
    const scheduler = manualScheduler();
    const posted: string[] = [];
    const inner = inProcessPort();
    let synced = 0;
    const client = createSearchClient(
      { ...inner, post: (m) => (posted.push(m.kind), inner.post(m)) },
      { scheduler, onSynced: () => synced++ },
    );
    const notes = [note('a.md', 'A', 'one'), note('b.md', 'B', 'two')];
    client.sync(notes);
    await scheduler.flush();
    expect([posted.length, synced]).toEqual([1, 1]);
    client.sync(notes.map((n) => ({ ...n })));
    await scheduler.flush();
    expect([posted.length, synced]).toEqual([1, 1]);
    client.sync([notes[0]]);
    await scheduler.flush();
    expect([posted.length, synced]).toEqual([2, 2]);
    expect(await Promise.all([client.search('two'), scheduler.flush()]).then(([r]) => r)).toEqual([]);
  });

  it('takes out a note no longer listed, also when another is listed twice', async () => {
    const scheduler = manualScheduler();
    const client = createSearchClient(inProcessPort(), { scheduler });
    const [a, b, c] = [note('a.md', 'A', 'one'), note('b.md', 'B', 'two'), note('c.md', 'C', 'three')];
    client.sync([a, b, c]);
    await scheduler.flush();
    client.sync([a, { ...a }, b]);
    const find = (query: string) => Promise.all([client.search(query), scheduler.flush()]).then(([rels]) => rels);
    expect(await find('three')).toEqual([]);
    expect(await find('one')).toEqual(['a.md']);
  });
});

describe('a title edit', () => {
  it('sends the title and tags without the body, which the index keeps', async () => {
    const scheduler = manualScheduler();
    const sent: ToWorker[] = [];
    const inner = inProcessPort();
    const client = createSearchClient({ ...inner, post: (m) => (sent.push(m), inner.post(m)) }, { scheduler });
    const a = note('a.md', 'Alpha', 'زيتون and walnut '.repeat(50));
    client.sync([a, note('b.md', 'Beta', 'other')]);
    await scheduler.flush();
    const edited = { ...a, title: 'Almond', tags: ['nuts'] };
    client.sync([edited, note('b.md', 'Beta', 'other')]);
    await scheduler.flush();
    const last = sent.at(-1);
    expect(last?.kind === 'changes' && last.changes.upsert).toEqual([{ rel: 'a.md', title: 'Almond', tagText: 'nuts', keptBody: true }]);
    const find = (query: string) => Promise.all([client.search(query), scheduler.flush()]).then(([rels]) => rels);
    expect(await find('almond')).toEqual(['a.md']);
    expect(await find('زيتون walnut')).toEqual(['a.md']);
    expect(await find('alpha')).toEqual([]);
    expect(await find('nuts')).toEqual(['a.md']);
  });
});

describe('the worker without a place to read bodies', () => {
  it('indexes a head by its title and tags and still answers', async () => {
    const scheduler = manualScheduler();
    const client = createSearchClient(inProcessPort(), { scheduler });
    client.sync([{ rel: 'a.md', title: 'Alpha', body: 'opening', tags: ['tagged'], partial: true, modifiedMs: 1 }]);
    const answer = client.search('alpha');
    await scheduler.flush();
    expect(await answer).toEqual(['a.md']);
    client.close();
  });
});

describe('a worker asked to prepare', () => {
  it('reads its saved index then, once, before any note is sent, and takes the notes once it is in', async () => {
    let reads = 0;
    let done!: () => void;
    const read = new Promise<void>((resolve) => (done = resolve));
    const source: BodySource = {
      listAll: async () => {},
      readNote: async () => null,
      saved: {
        // None saved: the worker starts afresh, once the read is over.
        read: async () => {
          reads++;
          await read;
          return null;
        },
        write: async () => {},
      },
    };
    const scheduler = manualScheduler();
    const client = createSearchClient(inProcessPort(source), { scheduler });
    await new Promise((resolve) => setTimeout(resolve, 1));
    expect(reads).toBe(0);
    const prepared = [client.prepare(), client.prepare()];
    expect(reads).toBe(1);
    client.sync([{ rel: 'a.md', title: 'Alpha', body: 'opening', tags: [], partial: true, modifiedMs: 1 }]);
    const answer = client.search('alpha');
    await scheduler.flush();
    done();
    await scheduler.flush();
    expect(await answer).toEqual(['a.md']);
    expect(reads).toBe(1);
    // Nothing was saved: both are told the index starts afresh.
    expect(await Promise.all(prepared)).toEqual([false, false]);
    client.close();
  });
});

describe('starting from the index a previous run saved', () => {
  // A library on "disk", the page's list of it (heads, and a few whole records), and a host keeping one saved index.
  function library(seed: number) {
    const { next, pick } = random(seed);
    const text = (n: number) => Array.from({ length: n }, () => pick(WORDS)).join(pick([' ', '\n']));
    let clock = 1;
    const disk = new Map<string, { ms: number; text: string; title: string; tags: string[] }>();
    const write = (rel: string, title = text(2), tags = [pick(WORDS)]) => disk.set(rel, { ms: ++clock, text: `---\ntitle: ${title}\n---\n\n${text(8)}`, title, tags });
    for (let i = 0; i < 24; i++) write(`n${i}.md`);
    // A few short enough to come whole.
    for (let i = 0; i < 4; i++) disk.set(`s${i}.md`, { ms: ++clock, text: `---\ntitle: s${i}\n---\n\n${text(1)}`, title: `s${i}`, tags: [] });
    let savedText: string | null = null;
    const reads = { listings: 0, notes: 0 };
    const source: BodySource = {
      async listAll(each) {
        reads.listings++;
        for (const [rel, file] of [...disk]) {
          await Promise.resolve();
          each(rel, file.ms, () => file.text, listedBytes(file.text));
        }
      },
      readNote: async (rel) => {
        reads.notes++;
        const file = disk.get(rel);
        return file ? { content: file.text, modified_ms: file.ms } : null;
      },
      saved: {
        read: async () => (savedText === null ? null : JSON.parse(savedText)),
        write: async (saved) => void (savedText = saved),
      },
    };
    // Short notes come whole (their head is all of them, read from their file at its time), the others by their head.
    const asListed = new WeakSet<Indexable>();
    const whole = (rel: string, file: { ms: number; text: string; title: string; tags: string[] }) => {
      const note = { rel, title: file.title, tags: file.tags, body: noteBody(file.text), modifiedMs: file.ms };
      asListed.add(note);
      return note;
    };
    const list = (): Indexable[] =>
      [...disk].map(([rel, file]) =>
        file.text.length < 60 ? whole(rel, file) : { rel, title: file.title, tags: file.tags, body: noteBody(file.text).slice(0, 5), partial: true, modifiedMs: file.ms },
      );
    // Every note by its head, as a later start that kept the heads' records lists them.
    const heads = (): Indexable[] =>
      [...disk].map(([rel, file]) => ({ rel, title: file.title, tags: file.tags, body: '', partial: true, modifiedMs: file.ms }));
    const fresh = (notes: Indexable[]) =>
      buildSearchIndex(notes.map((n) => ({ ...n, body: n.partial ? noteBody(disk.get(n.rel)!.text) : n.body })));
    // One run of the app: a worker started from whatever was saved, answering for `notes`; it saves on its way.
    async function run(notes: Indexable[]) {
      const scheduler = manualScheduler();
      const client = createSearchClient(inProcessPort(source, { saveAfterMs: 0, saveEveryMs: 0 }), {
        scheduler,
        budgetMs: 3,
        fileTimeOf: (note) => (asListed.has(note) ? note.modifiedMs : undefined),
      });
      client.sync(notes);
      const got = await answers(client, scheduler);
      await new Promise((resolve) => setTimeout(resolve, 5));
      client.close();
      return got;
    }
    return { next, pick, text, disk, write, list, heads, fresh, run, reads, source, saved: () => savedText };
  }

  it('tells a page that asks to prepare whether it starts from a saved index', async () => {
    const lib = library(3);
    const prepared = () => createSearchClient(inProcessPort(lib.source), { scheduler: manualScheduler() }).prepare();
    expect(await prepared()).toBe(false);
    await lib.run(lib.list());
    expect(lib.saved()).not.toBeNull();
    expect(await prepared()).toBe(true);
  });

  it('reads nothing again when no file changed, and a changed one alone', async () => {
    const lib = library(7);
    const notes = lib.list();
    expect(await lib.run(notes)).toEqual(QUERIES.map((q) => searchRels(lib.fresh(notes), q)));
    // Written in ASCII alone (it is read back far faster so), Arabic terms and all.
    expect(lib.saved()).toMatch(/^[\x00-\x7f]+$/);
    expect(lib.saved()).toContain('\\u0645');
    const before = { ...lib.reads };
    expect(await lib.run(lib.list())).toEqual(QUERIES.map((q) => searchRels(lib.fresh(notes), q)));
    expect(lib.reads).toEqual(before);
    const [rel] = [...lib.disk].find(([, file]) => file.text.length >= 60)!;
    lib.write(rel);
    const changed = lib.list();
    expect(await lib.run(changed)).toEqual(QUERIES.map((q) => searchRels(lib.fresh(changed), q)));
    expect(lib.reads).toEqual({ listings: before.listings, notes: before.notes + 1 });
  });

  it('keeps a note sent whole as its file was read by that file\'s time, for a start that knows it by its head alone', async () => {
    const lib = library(11);
    const notes = lib.list();
    expect(notes.some((n) => !n.partial)).toBe(true);
    await lib.run(notes);
    const before = { ...lib.reads };
    expect(await lib.run(lib.heads())).toEqual(QUERIES.map((q) => searchRels(lib.fresh(notes), q)));
    expect(lib.reads).toEqual(before);
  });

  it.each([1, 2, 3, 4, 5])('answers as a fresh index after files changed, came and went between runs (seed %i)', async (seed) => {
    const lib = library(seed);
    await lib.run(lib.list());
    for (let round = 0; round < 4; round++) {
      const rels = [...lib.disk.keys()];
      for (let s = 0; s < 6; s++) {
        const roll = lib.next();
        const rel = lib.pick(rels);
        if (roll < 0.3) lib.write(rel);
        else if (roll < 0.45) lib.write(rel, lib.disk.get(rel)?.title, lib.disk.get(rel)?.tags);
        else if (roll < 0.65) lib.disk.delete(rel);
        else lib.write(`new/${round}-${s}.md`);
      }
      let notes = lib.list();
      // The page also holds an edit not yet saved, of a note it read whole.
      const at = Math.floor(lib.next() * notes.length);
      notes = notes.map((n, i) => (i === at ? { ...n, partial: undefined, body: noteBody(lib.disk.get(n.rel)!.text) + ' ' + lib.text(3) } : n));
      expect(await lib.run(notes)).toEqual(QUERIES.map((q) => searchRels(lib.fresh(notes), q)));
    }
  });

  it('starts afresh from a saved index it cannot use', async () => {
    const lib = library(3);
    await lib.run(lib.list());
    const saved = JSON.parse(lib.saved()!);
    const spoilt = [
      { ...saved, format: 'other' },
      { ...saved, probe: ['other'] },
      { ...saved, docs: saved.docs.slice(1) },
      { ...saved, index: { ...saved.index, serializationVersion: 99 } },
      'not an index',
    ];
    for (const data of spoilt) {
      expect(SearchIndexStore.fromSaved(data)).toBeNull();
    }
    expect(SearchIndexStore.fromSaved(saved)).not.toBeNull();
  });
});
