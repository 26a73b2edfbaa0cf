import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { headFields, headPack, openingFields, readHead } from '../app/library';
import { bodyHasText, listExcerpt, parseListed, parseNote, type NoteSource } from '../model';
import { allRecords, fetchListing, listedEntry, ListingPacker, ListingReader, packedRecords, pieceAt, recordCuts, unpackListing, type ListingAnswer } from './listing';

// The texts that make the head of a note hard to find in its escaped bytes.
const TEXTS: Array<[string, string]> = [
  ['plain front matter', '---\ntitle: Plan\nstatus: done\ntags: [a, "b, c"]\npinned: true\ncreated: 2026-01-02T03:04:05\nupdated: 2026-01-03T00:00:00\n---\n\n# Plan\nbody'],
  ['line breaks of Windows', '---\r\ntitle: Win\r\ntags: [x]\r\n---\r\n\r\nbody\r\n'],
  ['no front matter', '# Just a heading\n\ntext'],
  ['a list at the top', '- item\n- other'],
  ['three dashes only', '---'],
  ['never closed', '---\ntitle: Open\nno end'],
  ['a text backslash before n---', '---\ntitle: "a\\\\n---b"\n---\nbody'],
  ['closed at once', '---\n---\nbody'],
  ['opening followed by dashes (Windows)', '---\r\n---\r\ntitle: x\r\n---\r\nrest'],
  ['quotes, tabs and Arabic', '---\ntitle: "قال \\"مرحبا\\""\n---\n\tمرحبا "world" \\ end'],
  ['empty body', '---\ntitle: Empty\n---\n'],
  ['blank body', '---\ntitle: Blank\n---\n\n  \n\t\n'],
  ['empty file', ''],
  ['a control character', '---\ntitle: Bell\n---\n\u0007'],
  ['front matter of another tool', '---\ndescription: "Copy: files"\ntitle: Cp\nkeywords:\n  - cp\n# generated\n---\nbody'],
];

const entries = TEXTS.map(([, content], i) => ({ rel: `nb/n-${i}.md`, content, modified_ms: 1_700_000_000_000 + i }));
const FOLDERS = ['nb', 'nb/أرشيف'];

/** The answer as the host writes it: one entry a line. */
function hostAnswer(list = entries, folders = FOLDERS): Uint8Array {
  const lines = list.map((e) => JSON.stringify(e)).join(',\n');
  return new TextEncoder().encode(`[[${list.length ? '\n' + lines : ''}\n],${JSON.stringify(folders)}]`);
}

/**
 * The entries as the page gets them: `inWorker` reads the heads and packs the
 * answer as the library worker does.
 */
function read(bytes: Uint8Array, size: number, inWorker = false): NoteSource[] {
  const packer = new ListingPacker();
  const reader = new ListingReader(
    inWorker
      ? (record) => {
          readHead(record);
          packer.add(record);
        }
      : undefined,
  );
  for (let at = 0; at < bytes.length; at += size) reader.push(bytes.slice(at, at + size));
  let answer: ListingAnswer = reader.finish();
  if (inWorker) answer = unpackListing(structuredClone(packer.finish(answer).packed));
  if ('error' in answer) throw new Error(answer.error);
  expect(answer.folders).toEqual(FOLDERS);
  return answer.records.map(listedEntry) as NoteSource[];
}

describe('reading the listing', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 11, 15, 9, 30));
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    [1, false],
    [7, true],
    [64, false],
    [1 << 20, true],
  ])('gives every note as parseNote would, in pieces of %i bytes (heads read by the worker: %s)', (size, inWorker) => {
    const listed = read(hostAnswer(), size, inWorker);
    expect(listed.map((e) => [e.rel, e.modified_ms])).toEqual(entries.map((e) => [e.rel, e.modified_ms]));
    listed.forEach((entry, i) => {
      const [name, content] = TEXTS[i];
      const expected = parseNote(entry.rel, content, entry.modified_ms);
      const note = parseListed(entry);
      expect({ ...note }, name).toEqual(expected);
      expect(bodyHasText(note), name).toBe(/\S/.test(expected.body));
      expect(entry.content, name).toBe(content);
    });
  });

  it('reads the head only of texts that open and close their front matter', () => {
    const listed = read(hostAnswer(), 1 << 20);
    const head = (name: string) => listed[TEXTS.findIndex(([n]) => n === name)].head;
    expect(head('plain front matter')).toBe(TEXTS[0][1].slice(0, TEXTS[0][1].indexOf('\n---', 4) + 4));
    expect(head('no front matter')).toBe('');
    expect(head('never closed')).toBeUndefined();
  });

  it('reads an answer of another shape with a plain parse', () => {
    const compact = new TextEncoder().encode(JSON.stringify([entries, FOLDERS]));
    // Lines of the usual shape up to one that is not: the entries read before it are not kept twice.
    const lines = entries.map((e, i) => (i === 3 ? '{ ' + JSON.stringify(e).slice(1) : JSON.stringify(e)));
    const changing = new TextEncoder().encode(`[[\n${lines.join(',\n')}\n],${JSON.stringify(FOLDERS)}]`);
    for (const bytes of [compact, changing]) {
      for (const inWorker of [false, true]) {
        const listed = read(bytes, 5, inWorker);
        expect(listed.map((e) => [e.rel, e.content])).toEqual(entries.map((e) => [e.rel, e.content]));
      }
    }
    const empty = read(hostAnswer([]), 3);
    expect(empty).toEqual([]);
  });

  it('reads a heads listing: each head with whether it is the whole text, in any pieces and by either parse', () => {
    // The host's heads: the block and at most 12 more characters here.
    const heads = entries.map(({ rel, content, modified_ms }) => {
      const close = content.startsWith('---\n') || content.startsWith('---\r\n') ? content.indexOf('\n---', content[3] === '\r' ? 5 : 4) : -1;
      const end = Math.min(content.length, (close >= 0 ? close + 4 : 0) + 12);
      return { rel, head: content.slice(0, end), complete: end === content.length, modified_ms };
    });
    const lines = new TextEncoder().encode(`[[\n${heads.map((h) => JSON.stringify(h)).join(',\n')}\n],${JSON.stringify(FOLDERS)}]`);
    const compact = new TextEncoder().encode(JSON.stringify([heads, FOLDERS]));
    for (const [bytes, size, inWorker] of [[lines, 3, true], [lines, 1 << 20, false], [compact, 9, true]] as const) {
      const listed = read(bytes, size, inWorker);
      listed.forEach((entry, i) => {
        const [name, content] = TEXTS[i];
        expect([entry.rel, entry.content, entry.complete], name).toEqual([heads[i].rel, heads[i].head, heads[i].complete]);
        const { body: _whole, ...fields } = parseNote(entry.rel, content, entry.modified_ms);
        const { body, partial, ...listedFields } = parseListed(entry);
        expect(listedFields, name).toEqual(fields);
        expect(partial === true, name).toBe(!heads[i].complete);
        expect(content.replace(/\r\n/g, '\n').includes(body), name).toBe(true);
      });
    }
  });

  it('reads the worker\'s records of an earlier listing in place of their heads as that listing showed the notes', () => {
    const heads = entries.map(({ rel, content, modified_ms }) => {
      const end = Math.min(content.length, 40);
      return { rel, head: content.slice(0, end), complete: end === content.length, modified_ms };
    });
    const answer = (lines: string[]) => new TextEncoder().encode(`[[\n${lines.join(',\n')}\n],${JSON.stringify(FOLDERS)}]`);
    // As the library worker reads, and moves the listing over to the page.
    const inWorker = (bytes: Uint8Array, size: number, fieldsOf?: typeof headFields) => {
      const packer = new ListingPacker(fieldsOf);
      const reader = new ListingReader((record) => {
        readHead(record);
        packer.add(record);
      });
      for (let at = 0; at < bytes.length; at += size) reader.push(bytes.slice(at, at + size));
      const { packed, transfer } = packer.finish(reader.finish());
      const unpacked = unpackListing(structuredClone(packed, { transfer }));
      if ('error' in unpacked) throw new Error(unpacked.error);
      const sent = unpacked.packRecords;
      const records = allRecords(unpacked.records, unpacked.packs, sent ? packedRecords(sent) : undefined);
      // What the list shows of each note: every field, whether its card has text, and its excerpt.
      const shown = records.map((record) => {
        const { body: _body, partial: _partial, ...note } = parseListed(listedEntry(record) as NoteSource);
        return { ...note, hasText: bodyHasText(parseListed(listedEntry(record) as NoteSource)), excerpt: listExcerpt(parseListed(listedEntry(record) as NoteSource)) };
      });
      return { shown, records, fresh: packer.freshPacks(headPack) };
    };
    const first = inWorker(answer(heads.map((h) => JSON.stringify(h))), 5);
    const read = first.records.map((record) => record.fields !== undefined);
    expect(first.fresh).toHaveLength(read.filter(Boolean).length);
    // The worker may hand the heads it read over as packs' records at once: the list shows the same.
    const packedFirst = inWorker(answer(heads.map((h) => JSON.stringify(h))), 5, headFields);
    expect(packedFirst.records.map((record) => record.bare === true)).toEqual(read);
    expect(packedFirst.shown).toEqual(first.shown);
    expect(packedFirst.fresh).toEqual(first.fresh);
    // As the library worker does it, only notes whose heads are their openings: whole texts stay whole.
    const openings = inWorker(answer(heads.map((h) => JSON.stringify(h))), 5, openingFields);
    expect(openings.records.map((record) => record.bare === true)).toEqual(heads.map((h, i) => read[i] && !h.complete));
    expect(openings.records.some((record) => record.bare)).toBe(true);
    expect(openings.shown).toEqual(first.shown);
    expect(read.filter(Boolean).length).toBeGreaterThan(heads.length / 2);
    // As the host hands them back: the records first, in the order it keeps them (here the
    // reverse, and one of a note changed since, which no note takes), then the notes without
    // one, the folders, and the places of the notes with one, with which record each takes.
    const packs = new Map(first.fresh.map((line) => [JSON.parse(line.slice(line.indexOf(' ') + 1))[1][0] as string, line.slice(line.indexOf(' ') + 1)]));
    const withPacks = (spoil?: 'place' | 'twice') => {
      const lines = heads.filter((h) => !packs.has(h.rel)).map((h) => JSON.stringify(h));
      const placed = heads.flatMap((h, i) => (packs.has(h.rel) ? [i] : []));
      const sent = [...placed].reverse().map((i) => JSON.parse(packs.get(heads[i].rel)!) as [string | null, unknown]);
      sent.push(['stale', ['nb/changed.md', 1, 1, 'Changed', 'active', [], 0, '2024-01-01T00:00:00', '2024-01-01T00:00:00']]);
      const which = placed.map((_, k) => placed.length - 1 - k);
      if (spoil === 'place') placed[placed.length - 1] = heads.length;
      if (spoil === 'twice') which[1] = which[0];
      // Where each excerpt starts in its line, counted in bytes.
      let excerpts = '[';
      const starts = sent.map(([excerpt], i) => {
        excerpts += i > 0 ? ',' : '';
        const at = new TextEncoder().encode(excerpts).length;
        excerpts += JSON.stringify(excerpt);
        return at;
      });
      const fields = JSON.stringify(sent.map(([, f]) => f));
      const notes = `[\n${lines.join(',\n')}\n],${JSON.stringify(FOLDERS)},\n[${placed}],\n[${which}]]`;
      return new TextEncoder().encode(`[{"packs":${sent.length}},\n${fields},\n[${starts}],\n${excerpts}],\n${notes}`);
    };
    for (const size of [3, 1 << 20]) {
      const again = inWorker(withPacks(), size);
      expect(again.shown).toEqual(first.shown);
      expect(again.records.map((record) => record.bare === true)).toEqual(read);
      expect(again.fresh).toEqual([]);
      // Packs of the host's are taken as they come, the notes read here beside them left records.
      const both = inWorker(withPacks(), size, headFields);
      expect([both.shown, both.records.map((record) => record.bare === true)]).toEqual([first.shown, read]);
    }
    // An answer of any other shape is read with a plain parse, to the same notes.
    const spaced = new TextEncoder().encode(new TextDecoder().decode(withPacks()).replace('[{"packs"', '[ {"packs"'));
    const plain = inWorker(spaced, 7);
    expect(plain.shown).toEqual(first.shown);
    // Places that do not fit the records are no listing, nor is a record taken twice.
    expect(() => inWorker(withPacks('place'), 7)).toThrow();
    expect(() => inWorker(withPacks('twice'), 7)).toThrow();
  });

  it('reads bytes kept in the pieces they came in, across pieces and characters', () => {
    const bytes = new TextEncoder().encode('["قال", "a\\"b", null]');
    for (const size of [1, 2, 5, bytes.length]) {
      const pieces: Uint8Array[] = [];
      for (let at = 0; at < bytes.length; at += size) pieces.push(bytes.slice(at, at + size));
      pieces.splice(1, 0, new Uint8Array(0));
      expect(new TextDecoder().decode(pieceAt(pieces, 1, 9))).toBe('"قال"');
      expect([...pieceAt(pieces, 0, bytes.length)]).toEqual([...bytes]);
    }
  });

  it('hands every record on without keeping them when asked, and then reads only the host\'s shape', () => {
    const seen: string[] = [];
    const reader = new ListingReader((record) => seen.push(listedEntry(record).content), false);
    reader.push(hostAnswer());
    expect(reader.finish().records).toEqual([]);
    expect(seen).toEqual(entries.map((e) => e.content));
    const other = new ListingReader(undefined, false);
    other.push(new TextEncoder().encode(JSON.stringify([entries, FOLDERS])));
    expect(() => other.finish()).toThrow();
  });

  it('fails on an answer that is not a listing', () => {
    for (const text of ['[[\n{"rel":"a.md"', 'nonsense', '{"a":1}']) {
      const reader = new ListingReader();
      reader.push(new TextEncoder().encode(text));
      expect(() => reader.finish(), text).toThrow();
    }
  });
});

describe('recordCuts', () => {
  it('cuts the packs\' fields between records, whatever their texts hold', () => {
    const records = [
      ['a.md', 1, 1, 'Plain', 'active', [], 0, '2026-01-01T00:00:00', '2026-01-01T00:00:00'],
      ['b [x].md', 2, 0, 'Brackets ] [ and "quotes" \\', 'done', ['t]', '[u'], 1, '', ''],
      ['c.md', 3, 1, 'Kept lines', 'active', ['x'], 0, '', '', ['a: [1, 2]', 'b: "]"']],
      ['\u062f.md', 4, 1, '\u0645\u0644\u0627\u062d\u0638\u0629', 'active', [], 0, '', ''],
      ['e.md', 5, 1, 'Last', 'active', [], 0, '', ''],
    ];
    const text = new TextEncoder().encode(JSON.stringify(records));
    for (const per of [1, 2, 3, 5, 100]) {
      const cuts = recordCuts(text, per);
      expect(cuts.length, `${per} a step`).toBe(2 * Math.ceil(records.length / per));
      const steps = [];
      for (let k = 0; k < cuts.length; k += 2) steps.push(...(JSON.parse('[' + new TextDecoder().decode(text.subarray(cuts[k], cuts[k + 1])) + ']') as unknown[]));
      expect(steps).toEqual(records);
    }
    // Not an array of records: no cuts, and the page parses it whole.
    for (const bad of ['[["a", 1]', '[["unclosed string]]', '']) expect(recordCuts(new TextEncoder().encode(bad), 2)).toHaveLength(0);
    expect(recordCuts(new TextEncoder().encode('[]'), 2)).toHaveLength(0);
  });
});

describe('fetchListing', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('answers the host error text or a failure to reach it', async () => {
    vi.stubGlobal('fetch', async () => new Response(JSON.stringify('disk gone'), { status: 400 }));
    expect(await fetchListing('list_all')).toEqual({ error: 'disk gone' });
    vi.stubGlobal('fetch', async () => new Response('forbidden', { status: 403 }));
    expect(await fetchListing('list_all')).toEqual({ error: 'list_all: unexpected answer from the host (HTTP 403: forbidden)' });
    vi.stubGlobal('fetch', async () => {
      throw new TypeError('Failed to fetch');
    });
    expect(await fetchListing('list_all')).toEqual({ error: 'list_all: cannot reach the host (Failed to fetch)' });
  });

  it('reads a streamed answer', async () => {
    vi.stubGlobal('fetch', async () => new Response(hostAnswer() as BodyInit, { status: 200 }));
    const answer = await fetchListing('list_all');
    if ('error' in answer) throw new Error(answer.error);
    expect(answer.records.map((r) => listedEntry(r).content)).toEqual(entries.map((e) => e.content));
  });
});
