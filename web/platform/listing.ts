// Reading a library listing as it streams in: `list_heads` for the page (each
// note's front-matter block and the opening of its body) and `list_all` for
// the search worker (every whole text). A large library answers with tens of
// megabytes, and turning all of it into strings costs more than everything
// else at start-up together. So each entry keeps its raw bytes, only the
// opening of its text (the front-matter block) is decoded at once, and the
// rest is decoded the first time something reads it.
//
// The host writes one entry a line (`[[`, then `{"rel":…,"content":…,
// "modified_ms":…}` lines, or `{"rel":…,"head":…,"complete":…,"modified_ms":…}`
// ones, then `],[folders]]`). A heads listing may open with the page's own
// records of notes instead (see `PackRecords`, `PackPlaces`): `[{"packs":n},`,
// their fields, excerpt starts and excerpts a line each, `[`, the entry lines,
// `],[folders],`, then their places and which record each place takes. An
// answer of any other shape is still read, with a plain JSON parse.
import { sendListing, type ListingCommand } from './listingRequest';
import { errorText } from './shell';
import { isPackedFields, makeBareNotes, noteBody, type Note, type NoteSource } from '../model/note';
import { afterPaint, nextTask } from './paint';
import { stampInSteps } from './stamp';
import { bodyExcerpt } from '../model/text';

/** One note of the listing. `content` is decoded when first read. */
export interface ListedEntry {
  rel: string;
  readonly content: string;
  modified_ms: number;
  /** False when `content` is only the head of the note's text (a heads listing). */
  complete?: boolean;
  /**
   * A prefix of `content` that holds its whole front-matter block when it has
   * one: "" when the text does not open one; up to and including the first
   * line that may close it otherwise. Missing when not known.
   */
  head?: string;
  /** Whether anything but blank space follows `head` in the text. */
  restHasText?: boolean;
  fields?: unknown;
  /** Known by its fields alone (see `ListedRecord.bare`): `content` is empty. */
  bare?: true;
  /** A bare note's card excerpt, decoded when first read; null when its head did not settle one. */
  readonly excerpt?: string | null;
}

export type Listing = [ListedEntry[], string[]];

/**
 * One note as read off the wire, before its text is decoded: `raw` holds the
 * escaped bytes of the JSON string (without quotes). Plain data, so a worker
 * can hand it over, the bytes without a copy. An answer of another shape
 * gives `content` instead.
 */
export interface ListedRecord {
  rel: string;
  modified_ms: number;
  raw?: Uint8Array;
  content?: string;
  /** False when the text is only the note's head (a heads listing). */
  complete?: boolean;
  head?: string;
  restHasText?: boolean;
  /** Whatever the reader's worker has already made of the head (passed on as it is). */
  fields?: unknown;
  /**
   * Set on a note the host answered with the reader's worker's own record of its
   * head from an earlier listing (see `PackRecords`): known by those fields alone.
   */
  bare?: true;
}

/**
 * The records the reader's worker made of notes' heads in an earlier listing
 * (the host keeps them beside the heads, see `ListingPacker.freshPacks`), which
 * the host sends before it walks the library: the bytes of the JSON array of
 * their fields, and their card excerpts (null when the head did not settle one),
 * decoded only when read: the bytes of their JSON array with where each starts
 * in it, or already read.
 */
export interface PackRecords {
  /**
   * The bytes of the JSON array, in one buffer: the page decodes it at once
   * (its text is ASCII, see `asciiJson`), far faster than piece by piece.
   */
  fields: Uint8Array;
  excerpts: { bytes: Pieces; starts: Int32Array } | (string | null)[] | HeadExcerpts;
  /**
   * Where the fields are cut into steps the page makes one task at a time (see
   * `recordCuts`): the start and end byte of each step's records, in pairs.
   */
  cuts?: Int32Array;
}

/**
 * Excerpts still to be made, each from its note's head as this listing read it
 * (a first listing, whose records the worker made as it read the heads): the
 * escaped bytes of each head as a span `[buffer, offset, length]` of `buffers`,
 * and whether that head is the note's whole text (1) or its opening only (0).
 * Only the cards drawn ever need theirs.
 */
export interface HeadExcerpts {
  spans: Int32Array;
  buffers: ArrayBuffer[];
  whole: Uint8Array;
}

const isHeads = (excerpts: PackRecords['excerpts']): excerpts is HeadExcerpts => 'spans' in excerpts;

/**
 * A long run of bytes as the pieces it arrived in: megabytes are never copied
 * into one buffer to be read once (see `pieceAt`).
 */
export type Pieces = Uint8Array[];

/** The bytes `[from, to)` of `pieces`: a view when one piece holds them, else a copy. */
export function pieceAt(pieces: Pieces, from: number, to: number): Uint8Array {
  let at = 0;
  for (let i = 0; i < pieces.length; i++) {
    const piece = pieces[i];
    if (from < at + piece.length) {
      if (to <= at + piece.length) return piece.subarray(from - at, to - at);
      const out = new Uint8Array(to - from);
      for (let j = i, into = 0, start = from - at; into < out.length; j++, start = 0) {
        const part = pieces[j].subarray(start, Math.min(pieces[j].length, start + out.length - into));
        out.set(part, into);
        into += part.length;
      }
      return out;
    }
    at += piece.length;
  }
  return new Uint8Array(0);
}

const piecesLength = (pieces: Pieces) => pieces.reduce((n, piece) => n + piece.length, 0);

/**
 * The notes the host answered with those records in place of their heads, as its
 * walk found them unchanged: the note at `places[i]` among all the notes is
 * the record `which[i]`.
 */
export interface PackPlaces {
  places: Int32Array;
  which: Int32Array;
}

/** What the reader makes of one answer, or the host's failure text. */
export type ListingAnswer =
  | { records: ListedRecord[]; folders: string[]; packs?: PackPlaces; packRecords?: PackRecords }
  | { error: string };

const NEWLINE = 0x0a;
const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const utf8 = new TextDecoder();
const encoder = new TextEncoder();
const ascii = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));
const REL_OPEN = ascii('{"rel":"');
const CONTENT_OPEN = ascii(',"content":"');
const HEAD_OPEN = ascii(',"head":"');
const MODIFIED_OPEN = ascii('","modified_ms":');
const COMPLETE_MODIFIED = ascii('","complete":true,"modified_ms":');
const PARTIAL_MODIFIED = ascii('","complete":false,"modified_ms":');
// Escaped in JSON: a front-matter opening (`---` and a line break) and the
// `\n---` that may close it.
const OPEN_LF = ascii('---\\n');
const OPEN_CRLF = ascii('---\\r\\n');
const CLOSE = ascii('\\n---');

function startsWith(bytes: Uint8Array, at: number, what: Uint8Array): boolean {
  if (at < 0 || at + what.length > bytes.length) return false;
  for (let i = 0; i < what.length; i++) if (bytes[at + i] !== what[i]) return false;
  return true;
}

/** Index of the quote that ends the JSON string whose text starts at `from`, or -1. */
function stringEnd(bytes: Uint8Array, from: number, limit: number): number {
  for (let i = from; i < limit; i++) {
    if (bytes[i] === BACKSLASH) i++;
    else if (bytes[i] === QUOTE) return i;
  }
  return -1;
}

/**
 * Where the escaped text `bytes[from, to)` may close its front matter: just
 * past the first `\n---` that is a real escape (not a backslash of the text
 * followed by `n`), or -1. Cutting just past a `-` never splits an escape or a
 * UTF-8 sequence.
 */
function closeEnd(bytes: Uint8Array, from: number, to: number): number {
  for (let at = bytes.indexOf(BACKSLASH, from); at >= 0 && at + CLOSE.length <= to; at = bytes.indexOf(BACKSLASH, at + 1)) {
    if (!startsWith(bytes, at, CLOSE)) continue;
    let slashes = 0;
    for (let i = at - 1; i >= from && bytes[i] === BACKSLASH; i--) slashes++;
    if (slashes % 2 === 0) return at + CLOSE.length;
  }
  return -1;
}

/** Whether escaped text holds anything but spaces and escaped line breaks or tabs. */
function hasText(bytes: Uint8Array, from: number, to: number): boolean {
  for (let i = from; i < to; i++) {
    const b = bytes[i];
    if (b === 0x20) continue;
    if (b === BACKSLASH && (bytes[i + 1] === 0x6e || bytes[i + 1] === 0x72 || bytes[i + 1] === 0x74)) {
      i++;
      continue;
    }
    return true;
  }
  return false;
}

/**
 * One entry line (without its line break and separating comma), or null when
 * it is not of the expected shape. Its rel and the head of its text come from
 * one decode of the line's opening; the rest stays bytes until read.
 */
function entryLine(line: Uint8Array): ListedRecord | null {
  const last = line.length - 1;
  if (!startsWith(line, 0, REL_OPEN) || line[last] !== 0x7d) return null;
  let digits = last;
  let modifiedMs = 0;
  while (digits > 0 && line[digits - 1] >= 0x30 && line[digits - 1] <= 0x39) digits--;
  if (digits === last) return null;
  for (let i = digits; i < last; i++) modifiedMs = modifiedMs * 10 + (line[i] - 0x30);
  // A head says whether it is the whole text; a whole text says nothing.
  let complete: boolean | undefined;
  let contentEnd = digits - MODIFIED_OPEN.length;
  if (startsWith(line, digits - COMPLETE_MODIFIED.length, COMPLETE_MODIFIED)) {
    complete = true;
    contentEnd = digits - COMPLETE_MODIFIED.length;
  } else if (startsWith(line, digits - PARTIAL_MODIFIED.length, PARTIAL_MODIFIED)) {
    complete = false;
    contentEnd = digits - PARTIAL_MODIFIED.length;
  } else if (!startsWith(line, contentEnd, MODIFIED_OPEN)) {
    return null;
  }
  const relEnd = stringEnd(line, REL_OPEN.length, contentEnd);
  if (relEnd < 0) return null;
  const afterRel = relEnd + 1;
  const opener = complete === undefined ? CONTENT_OPEN : HEAD_OPEN;
  if (!startsWith(line, afterRel, opener)) return null;
  const contentStart = afterRel + opener.length;
  if (contentEnd < contentStart) return null;
  // The content's closing quote must not be an escaped one.
  let slashes = 0;
  for (let i = contentEnd - 1; i >= contentStart && line[i] === BACKSLASH; i--) slashes++;
  if (slashes % 2 === 1) return null;

  const raw = line.subarray(contentStart, contentEnd);
  const opening = startsWith(raw, 0, OPEN_LF) ? OPEN_LF.length : startsWith(raw, 0, OPEN_CRLF) ? OPEN_CRLF.length : 0;
  // Where the head ends in `raw`: 0 when the text opens no front matter, -1 when its end was not found.
  const headEnd = opening > 0 ? closeEnd(raw, opening, raw.length) : 0;
  // One decode for the rel and the front-matter block: the line's opening, closed where the block ends.
  const opened = JSON.parse(utf8.decode(line.subarray(0, contentStart + Math.max(headEnd, 0))) + '"}') as {
    rel: string;
    content?: string;
    head?: string;
  };
  const record: ListedRecord = { rel: opened.rel, modified_ms: modifiedMs, raw };
  if (complete !== undefined) record.complete = complete;
  if (headEnd >= 0) {
    record.head = opened.content ?? opened.head;
    // A head cut short is followed by more text: nothing to look for.
    record.restHasText = complete === false || hasText(raw, headEnd, raw.length);
  }
  return record;
}

function concat(parts: Uint8Array[]): Uint8Array {
  if (parts.length === 1) return parts[0];
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** Takes the listing apart as its bytes arrive; falls back to a whole parse for any other shape. */
export class ListingReader {
  /**
   * `each` sees every record as soon as its line has arrived. With `keep`
   * false nothing is kept once handed to `each` (a whole library need not sit
   * in memory twice), and only an answer of the host's own shape is read.
   */
  constructor(
    private readonly each?: (record: ListedRecord) => void,
    private readonly keep = true,
  ) {}

  private records: ListedRecord[] = [];
  private folders: string[] | null = null;
  // An answer with packs: their three lines before the notes (see `PackRecords`),
  // each kept as it came, then after the folders the two lines of their places.
  private recordLines: Pieces[] | null = null;
  private packRecords: PackRecords | null = null;
  private placeLines: Uint8Array[] | null = null;
  private packs: PackPlaces | null = null;
  private ended = false;
  private lines = 0;
  private carry: Uint8Array[] = [];
  private all: Uint8Array[] = [];
  private plain = false;

  push(chunk: Uint8Array): void {
    if (this.keep) this.all.push(chunk);
    if (this.plain) return;
    let start = 0;
    for (let nl = chunk.indexOf(NEWLINE); nl >= 0 && !this.plain; nl = chunk.indexOf(NEWLINE, start)) {
      this.carry.push(chunk.subarray(start, nl));
      // The packs' long lines stay in the pieces they came in.
      if (this.recordLines !== null && this.recordLines.length < 3) this.recordLine(this.recordLines, this.carry);
      else this.line(concat(this.carry));
      this.carry = [];
      start = nl + 1;
    }
    if (start < chunk.length) this.carry.push(chunk.subarray(start));
  }

  /** The records and folders (and packs); throws when the answer is not a listing at all. */
  finish(): { records: ListedRecord[]; folders: string[]; packs?: PackPlaces; packRecords?: PackRecords } {
    if (!this.plain && this.carry.length > 0) this.line(concat(this.carry));
    if (!this.plain && this.ended) {
      const { records, packs, packRecords } = this;
      return { records, folders: this.folders!, ...(packs && packRecords ? { packs, packRecords } : {}) };
    }
    if (!this.keep) throw new Error('not a listing of the host');
    const whole = JSON.parse(utf8.decode(concat(this.all))) as unknown[];
    if (!Array.isArray(whole)) throw new Error('not a listing');
    // With packs: `[{packs}, fields, starts, excerpts, notes, folders, places, which]`.
    const withPacks = whole.length === 8 && typeof whole[0] === 'object' && whole[0] !== null && !Array.isArray(whole[0]);
    const [entries, folders] = (withPacks ? whole.slice(4, 6) : whole) as [ListedRecord[], string[]];
    if (!Array.isArray(entries) || !Array.isArray(folders)) throw new Error('not a listing');
    const records = entries.map((entry): ListedRecord => {
      const { rel, modified_ms } = entry;
      // A heads listing names its text `head`.
      const { content, head, complete } = entry as ListedRecord & { head?: string };
      return typeof complete === 'boolean' ? { rel, content: head, complete, modified_ms } : { rel, content, modified_ms };
    });
    if (!withPacks) return { records, folders };
    const [, fields, , excerpts, , , places, which] = whole;
    if (![fields, excerpts, places, which].every(Array.isArray)) throw new Error('not a listing');
    return {
      records,
      folders,
      packs: { places: Int32Array.from(places as number[]), which: Int32Array.from(which as number[]) },
      packRecords: { fields: encoder.encode(JSON.stringify(fields)), excerpts: excerpts as (string | null)[] },
    };
  }

  // One of the packs' three lines before the notes, `[…],`, in its pieces.
  private recordLine(lines: Pieces[], pieces: Pieces): void {
    this.lines++;
    const length = piecesLength(pieces);
    const edge = (at: number) => pieceAt(pieces, at, at + 1)[0];
    if (length < 3 || edge(0) !== 0x5b || edge(length - 2) !== 0x5d || edge(length - 1) !== 0x2c) {
      this.plain = true;
      return;
    }
    // Without the comma (the last byte of the last piece that has any).
    const kept = pieces.filter((piece) => piece.length > 0);
    const last = kept.length - 1;
    kept[last] = kept[last].subarray(0, kept[last].length - 1);
    if (lines.length > 0) {
      lines.push(kept);
      return;
    }
    // The fields, in one buffer: the page decodes them at once.
    lines.push([concat(kept)]);
  }

  // After the packs' three lines, the `[` that opens the notes; after the folders,
  // two lines of places, `[…],` and `[…]]`, which end the answer.
  private packLine(bytes: Uint8Array): void {
    if (this.recordLines !== null) {
      if (bytes.length !== 1 || bytes[0] !== 0x5b) {
        this.plain = true;
        return;
      }
      const [fields, starts, excerpts] = this.recordLines;
      try {
        this.packRecords = { fields: concat(fields), excerpts: { bytes: excerpts, starts: numbers(concat(starts)) } };
      } catch {
        this.plain = true;
        return;
      }
      this.recordLines = null;
      return;
    }
    const lines = this.placeLines!;
    const last = lines.length === 1;
    if (bytes[0] !== 0x5b || bytes[bytes.length - 1] !== (last ? 0x5d : 0x2c) || bytes[bytes.length - 2] !== 0x5d) {
      this.plain = true;
      return;
    }
    lines.push(bytes.subarray(0, bytes.length - 1));
    if (!last) return;
    try {
      this.packs = { places: numbers(lines[0]), which: numbers(lines[1]) };
      this.ended = true;
    } catch {
      this.plain = true;
    }
  }

  private line(bytes: Uint8Array): void {
    const first = this.lines++ === 0;
    if (first) {
      if (bytes.length === 2 && bytes[0] === 0x5b && bytes[1] === 0x5b) return;
      // `[{"packs":…},`: the packs' lines come first.
      if (startsWith(bytes, 0, PACKS_OPEN) && bytes[bytes.length - 1] === 0x2c) this.recordLines = [];
      else this.plain = true;
      return;
    }
    if (this.ended) {
      this.plain = true;
      return;
    }
    if (this.recordLines !== null || this.placeLines !== null) {
      this.packLine(bytes);
      return;
    }
    if (bytes[0] === 0x5d) {
      // `],[…]]`: the folder list closes the answer, or `],[…],` when packs follow.
      const text = utf8.decode(bytes);
      try {
        if (!text.startsWith('],[') || !(text.endsWith(']]') || text.endsWith('],'))) throw new Error('shape');
        const folders: unknown = JSON.parse(text.slice(2, -1));
        if (!Array.isArray(folders)) throw new Error('shape');
        this.folders = folders as string[];
        // An answer with packs ends with their places, an answer without with the folders.
        if (text.endsWith(']]') === (this.packRecords !== null)) throw new Error('shape');
        this.ended = text.endsWith(']]');
        if (!this.ended) this.placeLines = [];
      } catch {
        this.plain = true;
      }
      return;
    }
    const body = bytes[bytes.length - 1] === 0x2c ? bytes.subarray(0, bytes.length - 1) : bytes;
    const record = entryLine(body);
    if (record) {
      this.each?.(record);
      if (this.keep) this.records.push(record);
    }
    else this.plain = true;
  }
}

const PACKS_OPEN = ascii('[{"packs":');

const numbers = (line: Uint8Array) => Int32Array.from(JSON.parse(utf8.decode(line)) as number[]);

const decodeEscaped = (raw: Uint8Array) => JSON.parse('"' + utf8.decode(raw) + '"') as string;

/** The entry of a note known by the worker's record of it alone (see `PackRecords`); `fields` is that record. */
class BareEntry implements ListedEntry, ListedRecord {
  readonly bare = true;
  // Its note, once made (see `makeBareNotes`): a field from the start, so every entry keeps one shape.
  made: Note | undefined = undefined;
  private decoded: string | null | undefined;
  constructor(
    readonly rel: string,
    readonly modified_ms: number,
    readonly fields: unknown,
    private readonly source: ExcerptSource,
    private readonly index: number,
  ) {}

  get content(): string {
    return '';
  }

  get excerpt(): string | null {
    const { excerpts } = this.source;
    if (this.decoded === undefined && excerpts) {
      const { index } = this;
      if (Array.isArray(excerpts)) {
        this.decoded = excerpts[index] ?? null;
      } else if (isHeads(excerpts)) {
        // Made as the list makes a card's excerpt from a head (see `headPack`).
        const { spans, buffers, whole } = excerpts;
        const head = new Uint8Array(buffers[spans[index * 3]], spans[index * 3 + 1], spans[index * 3 + 2]);
        this.decoded = bodyExcerpt(noteBody(decodeEscaped(head)), whole[index] === 0);
      } else {
        // Up to the comma before the next one's start, or the array's end.
        const { bytes, starts } = excerpts;
        const end = index + 1 < starts.length ? starts[index + 1] - 1 : piecesLength(bytes) - 1;
        this.decoded = JSON.parse(utf8.decode(pieceAt(bytes, starts[index], end))) as string | null;
      }
    }
    return this.decoded ?? null;
  }
}

/**
 * The notes of the packs' records, one each, known by those alone. Throws when
 * they are not records. (Made as soon as the records arrive, while the host walks on.)
 */
export function packedRecords(records: PackRecords): ListedRecord[] {
  const source: ExcerptSource = { excerpts: null };
  return withExcerpts(bareRecords(records.fields, source), source, records.excerpts);
}

/** Where bare entries find their excerpts, which may arrive after their fields. */
interface ExcerptSource {
  excerpts: PackRecords['excerpts'] | null;
}

function bareRecords(fields: PackRecords['fields'], source: ExcerptSource): ListedRecord[] {
  const bare: ListedRecord[] = [];
  addBare(bare, JSON.parse(utf8.decode(fields)), source);
  return bare;
}

/** Adds the entries of the packed fields `list` (parsed JSON) to `bare`; throws when they are not records. */
function addBare(bare: ListedRecord[], list: unknown, source: ExcerptSource): void {
  if (!Array.isArray(list)) throw new Error('the packs are not a list');
  for (let i = 0; i < list.length; i++) {
    const f: unknown = list[i];
    if (!isPackedFields(f)) throw new Error('a pack is not a record');
    bare.push(new BareEntry(f[0], f[1], f, source, bare.length));
  }
}

/**
 * Records of packs a step of the page makes in one task: some 5 ms, so a
 * young-generation collection that falls in it still leaves it short.
 */
export const RECORDS_PER_STEP = 1024;

/**
 * Where the JSON array `fields` (packs' fields, see `PackedFields`) is cut into
 * steps of `per` records: the start of each step's first record and the end of
 * its last, in pairs. Empty when the bytes are not such an array.
 */
export function recordCuts(fields: Uint8Array, per = RECORDS_PER_STEP): Int32Array {
  const cuts: number[] = [];
  let depth = 0;
  let count = 0;
  let end = -1;
  for (let i = 0; i < fields.length; i++) {
    const c = fields[i];
    if (c === QUOTE) {
      i = stringEnd(fields, i + 1, fields.length);
      if (i < 0) return new Int32Array(0);
    } else if (c === 0x5b) {
      if (depth === 1) {
        if (count % per === 0) {
          if (count > 0) cuts.push(end);
          cuts.push(i);
        }
        count++;
      }
      depth++;
    } else if (c === 0x5d) {
      depth--;
      if (depth === 1) end = i + 1;
    }
  }
  if (depth !== 0) return new Int32Array(0);
  if (count > 0) cuts.push(end);
  return Int32Array.from(cuts);
}

/**
 * The notes of the packs' records, as `packedRecords` makes them, but a step
 * (`RECORDS_PER_STEP`) a task where the records are cut (see `PackRecords.cuts`),
 * so no task of it blocks input or a frame for long.
 */
async function packedRecordsInSteps(records: PackRecords): Promise<ListedRecord[]> {
  const { cuts, fields } = records;
  if (!cuts || cuts.length === 0) return packedRecords(records);
  const source: ExcerptSource = { excerpts: null };
  const bare: ListedRecord[] = [];
  for (let k = 0; k < cuts.length; k += 2) {
    if (k > 0) await nextTask();
    const from = bare.length;
    addBare(bare, JSON.parse('[' + utf8.decode(fields.subarray(cuts[k], cuts[k + 1])) + ']'), source);
    makeBareNotes((bare as NoteSource[]).slice(from));
  }
  return withExcerpts(bare, source, records.excerpts);
}

/** The bare entries, once the excerpts their source was waiting for are in; throws when they do not match. */
function withExcerpts(bare: ListedRecord[], source: ExcerptSource, excerpts: PackRecords['excerpts'] | null): ListedRecord[] {
  const count = !excerpts ? -1 : Array.isArray(excerpts) ? excerpts.length : isHeads(excerpts) ? excerpts.whole.length : excerpts.starts.length;
  if (bare.length !== count) throw new Error('the packs do not match their excerpts');
  source.excerpts = excerpts;
  return bare;
}

/**
 * Every note of an answer in the host's order: the records of its lines, with the
 * notes of its packs (`packed`, see `packedRecords`) put back in their places.
 * Throws when the packs do not fit.
 */
export function allRecords(records: ListedRecord[], packs?: PackPlaces, packed?: ListedRecord[]): ListedRecord[] {
  if (!packs) return records;
  const { places, which } = packs;
  if (!packed || which.length !== places.length) throw new Error('the packs do not match their places');
  const all = new Array<ListedRecord>(records.length + places.length);
  const taken = new Uint8Array(packed.length);
  let line = 0;
  let pack = 0;
  for (let i = 0; i < all.length; i++) {
    if (pack < places.length && places[pack] === i) {
      const at = which[pack++];
      // Each record is one note, in one place.
      if (!(at >= 0 && at < packed.length) || taken[at]++ > 0) throw new Error('the packs do not match their places');
      all[i] = packed[at];
    } else {
      if (line === records.length) throw new Error('the packs do not match their places');
      all[i] = records[line++];
    }
  }
  if (pack !== places.length) throw new Error('the packs do not match their places');
  return all;
}

/** The entry of a record: its text is decoded the first time it is read. */
export function listedEntry(record: ListedRecord): ListedEntry {
  const { raw } = record;
  if (record instanceof BareEntry) return record;
  let text = record.content ?? null;
  return {
    rel: record.rel,
    get content() {
      return (text ??= decodeEscaped(raw!));
    },
    modified_ms: record.modified_ms,
    complete: record.complete,
    head: record.head,
    restHasText: record.restHasText,
    fields: record.fields,
  };
}

export type { ListingCommand };

/** The failure text of an answer that is not the listing. */
async function failure(command: ListingCommand, response: Response): Promise<string> {
  const body = await response.text();
  try {
    const value: unknown = JSON.parse(body);
    if (typeof value === 'string') return value;
  } catch {
    // not JSON: described below
  }
  const detail = body.trim().slice(0, 200);
  return `${command}: unexpected answer from the host (HTTP ${response.status}${detail ? ': ' + detail : ''})`;
}

/** How `fetchListing` reads: see `ListingReader` for `each` and `keep`. */
export interface FetchOptions {
  each?: (record: ListedRecord) => void;
  keep?: boolean;
  args?: Record<string, string>;
  /** The request, when it went out already (with `args`). */
  sent?: Promise<Response>;
}

/** Sends a listing command and reads the answer as it streams in. Never rejects. */
export async function fetchListing(
  command: ListingCommand,
  { each, keep = true, args = {}, sent }: FetchOptions = {},
): Promise<ListingAnswer> {
  const reader = new ListingReader(each, keep);
  try {
    const response = await (sent ?? sendListing(command, args));
    if (!response.ok) return { error: await failure(command, response) };
    if (!response.body) {
      reader.push(new Uint8Array(await response.arrayBuffer()));
    } else {
      const stream = response.body.getReader();
      for (;;) {
        const { done, value } = await stream.read();
        if (done) break;
        reader.push(value);
      }
    }
  } catch (reason) {
    return { error: `${command}: cannot reach the host (${errorText(reason)})` };
  }
  try {
    return reader.finish();
  } catch {
    return { error: `${command}: unexpected answer from the host (the listing is not valid JSON)` };
  }
}

// The reader also runs in a worker of its own (the app's library worker, built to
// this fixed address so the page can start it before its scripts load): the
// answer then streams in and is taken apart while the page starts up, and the
// bytes come over without a copy.
export const LISTING_WORKER_URL = '/listing-worker.js';
/** What the listing worker posts after the listing once it has nothing left to do: it may be ended then. */
export const LISTING_DONE = 'done';
export const LISTING_MARK = 'tavlo:listing';

declare global {
  interface Window {
    /** The listing the page asked its worker for before its scripts loaded (index.html). */
    __tavloListing?: Promise<PackedListing | null>;
    /** The host's answer to `first_screen`, asked for at the same time (null when it failed). */
    __tavloFirstScreen?: Promise<unknown>;
  }
}

/**
 * The first screen of a library as the page kept it (see the app's
 * `firstScreen`), which the host answers while the library is the one it was made
 * from, well before the listing: the page draws it at once, and makes the
 * library's notes behind it. `Counts` is the sidebar's counts, as the app keeps them.
 */
export interface FirstScreen<Counts = unknown> {
  /** The list's first cards, in its order: their fields (`PackedFields`), and their excerpts. */
  cards: unknown[];
  excerpts: (string | null)[];
  /** How many notes the list shows, and how many of those after the cards have text in their bodies. */
  total: number;
  beyondWithText: number;
  /** Each note the list shows, in its order, by its place in the listing. */
  order: Int32Array;
  counts: Counts;
  folders: string[];
  /** The stamp of the library it was made from (see `libraryStamp`). */
  stamp: string;
}

/** A first screen as the page draws it: its cards made entries. */
export type ScreenEntries<Counts = unknown> = Omit<FirstScreen<Counts>, 'cards' | 'excerpts'> & {
  cards: ListedEntry[];
  /** Set once the listing is in: whether it is the very library the screen was made from. */
  listed?: boolean;
};

const isCount = (value: unknown): value is number => Number.isInteger(value) && (value as number) >= 0;
const isText = (value: unknown): value is string => typeof value === 'string';

/**
 * The first screen in the host's answer to `first_screen` (`{build, screen}`,
 * see the app's `screenText`), when this build of the page made it; null
 * otherwise. Its cards' fields are checked as they are read (see
 * `screenEntries`), its counts by the app.
 */
export function readFirstScreen(answer: unknown, build: string = __TAVLO_BUILD__): FirstScreen | null {
  const kept = answer as { build?: unknown; screen?: Record<string, unknown> } | null;
  if (typeof kept !== 'object' || kept === null || kept.build !== build || typeof kept.screen !== 'object' || kept.screen === null) return null;
  const { stamp, cards, excerpts, total, beyondWithText, order, counts, folders } = kept.screen;
  const ok =
    isText(stamp) &&
    Array.isArray(cards) &&
    Array.isArray(excerpts) &&
    excerpts.length === cards.length &&
    excerpts.every((e) => e === null || isText(e)) &&
    isCount(total) &&
    isCount(beyondWithText) &&
    Array.isArray(order) &&
    order.length === total &&
    order.every(isCount) &&
    Array.isArray(folders) &&
    folders.every(isText);
  return ok ? { stamp, cards, excerpts, total, beyondWithText, order: Int32Array.from(order), counts, folders } : null;
}

/** The buffers of packs' records, which move over to the page without a copy. */
export function recordBuffers({ fields, excerpts }: PackRecords): ArrayBuffer[] {
  return [...new Set([fields.buffer as ArrayBuffer, ...excerptBuffers(excerpts)])];
}

function excerptBuffers(excerpts: PackRecords['excerpts']): ArrayBuffer[] {
  if (isHeads(excerpts)) return [...new Set([...excerpts.buffers, excerpts.spans.buffer as ArrayBuffer, excerpts.whole.buffer as ArrayBuffer])];
  const arrays = Array.isArray(excerpts) ? [] : [...excerpts.bytes, excerpts.starts];
  return [...new Set(arrays.map((array) => array.buffer as ArrayBuffer))];
}

/** The entries of a first screen's cards; throws when they are not records. */
export function screenEntries<Counts>(screen: FirstScreen<Counts>): ScreenEntries<Counts> {
  const { cards, excerpts, ...rest } = screen;
  const source: ExcerptSource = { excerpts: null };
  const bare: ListedRecord[] = [];
  addBare(bare, cards, source);
  withExcerpts(bare, source, excerpts);
  makeBareNotes(bare as NoteSource[]);
  return { ...rest, cards: bare as ListedEntry[] };
}

/**
 * A listing as the worker posts it: the records' bytes as spans of a few
 * buffers (which move over without a copy), everything else as one JSON text,
 * and the packs as they came; far cheaper to take in on the page than ten
 * thousand small objects.
 */
export type PackedListing =
  | { folders: string[]; records: string; spans: Int32Array; buffers: ArrayBuffer[]; packs?: PackPlaces; packRecords?: PackRecords }
  | { error: string };

/**
 * Packs records one by one as they are read (the work then hides in the waits
 * for the next bytes); `finish` packs whatever it was not shown.
 */
export class ListingPacker {
  // Each record's JSON.
  private parts: string[] = [];
  private spans: number[] = [];
  private buffers: ArrayBuffer[] = [];
  private index = new Map<ArrayBuffer, number>();
  private last: ListedRecord | null = null;
  private count = 0;
  // The records read from their heads here, and each one's head as long as it is needed: a
  // span of the buffers (see `spanOf`), of copies of them once the buffers went to the page.
  private fresh: ListedRecord[] = [];
  private freshSpans: number[] = [];
  private freshBuffers: ArrayBuffer[] | null = null;
  // Records made packs' records here (see `fieldsOf`): their fields' JSON, their
  // heads' spans, whether each head is the whole text, and their places among all.
  private packed: { fields: string[]; spans: number[]; whole: number[]; places: number[] } = { fields: [], spans: [], whole: [], places: [] };

  /**
   * `fieldsOf` makes a record read from its head into the JSON of a pack's
   * fields (see `PackedFields`, ASCII only), or answers null to leave it a
   * record. A listing without packs from the host then reaches the page as
   * packs' records, whose notes it makes several times faster than from
   * records with their heads; their excerpts are made from the heads when
   * their cards are drawn.
   */
  constructor(private readonly fieldsOf?: (record: ListedRecord) => string | null) {}

  // The span of `raw` in the buffers, pushed to `into` and to the fresh heads' spans.
  private spanOf(raw: Uint8Array | undefined, into: number[]): void {
    if (!raw) {
      into.push(-1, 0, 0);
      this.freshSpans.push(-1, 0, 0);
      return;
    }
    const buffer = raw.buffer as ArrayBuffer;
    let at = this.index.get(buffer);
    if (at === undefined) this.index.set(buffer, (at = this.buffers.push(buffer) - 1));
    into.push(at, raw.byteOffset, raw.byteLength);
    this.freshSpans.push(at, raw.byteOffset, raw.byteLength);
  }

  add(record: ListedRecord): void {
    const { raw } = record;
    const fields = raw && this.fieldsOf && !record.bare ? this.fieldsOf(record) : null;
    if (fields !== null) {
      const { packed } = this;
      packed.fields.push(fields);
      this.spanOf(raw, packed.spans);
      packed.whole.push(record.complete === false ? 0 : 1);
      packed.places.push(this.count);
    } else {
      // Its JSON without the bytes, which go over as a span.
      const { raw: _bytes, ...rest } = record;
      this.spanOf(raw, this.spans);
      this.parts.push(JSON.stringify(rest));
    }
    this.count++;
    this.fresh.push(record);
    this.last = record;
  }

  /**
   * The records made here, as the worker's own records for the host to keep
   * beside their heads: one "<time> <pack>" line each, from `pack`, which is
   * given each record with its listed text and answers null for a record not
   * worth keeping.
   */
  freshPacks(pack: (record: ListedRecord, text: string) => string | null): string[] {
    const lines: string[] = [];
    const buffers = this.freshBuffers ?? this.buffers;
    const spans = this.freshSpans;
    this.fresh.forEach((record, i) => {
      const at = spans[i * 3];
      const made = pack(record, at >= 0 ? decodeEscaped(new Uint8Array(buffers[at], spans[i * 3 + 1], spans[i * 3 + 2])) : (record.content ?? ''));
      if (made !== null) lines.push(`${record.modified_ms} ${made}`);
    });
    return lines;
  }

  /** The listing to post, with the buffers to move. */
  finish(answer: ListingAnswer): { packed: PackedListing; transfer: ArrayBuffer[] } {
    if ('error' in answer) return { packed: answer, transfer: [] };
    const { records, packs, packRecords } = answer;
    // An answer read with a whole parse holds other records than those added, and one
    // with the host's packs keeps its own records as they are: the two are not mixed.
    const mixed = packs !== undefined && this.packed.fields.length > 0;
    if (mixed || this.count !== records.length || (records.length > 0 && records[records.length - 1] !== this.last)) {
      Object.assign(this, new ListingPacker(packs ? undefined : this.fieldsOf));
      for (const record of records) this.add(record);
    }
    this.keepFreshHeads();
    const spans = Int32Array.from(this.spans);
    const packed: PackedListing = { folders: answer.folders, records: '[' + this.parts.join(',') + ']', spans, buffers: this.buffers };
    const transfer = [...this.buffers, spans.buffer as ArrayBuffer];
    const made = this.packed;
    if (made.fields.length > 0) {
      const excerpts: HeadExcerpts = { spans: Int32Array.from(made.spans), buffers: this.buffers, whole: Uint8Array.from(made.whole) };
      const fields = encoder.encode('[' + made.fields.join(',') + ']');
      packed.packs = { places: Int32Array.from(made.places), which: Int32Array.from(made.places, (_, i) => i) };
      packed.packRecords = { fields, excerpts };
      for (const array of [fields, excerpts.spans, excerpts.whole, packed.packs.places, packed.packs.which]) transfer.push(array.buffer as ArrayBuffer);
    } else if (packs) {
      packed.packs = packs;
      const buffers = [packs.places.buffer, packs.which.buffer] as ArrayBuffer[];
      if (packRecords) {
        packed.packRecords = packRecords;
        buffers.push(...recordBuffers(packRecords));
      }
      for (const buffer of buffers) if (!transfer.includes(buffer)) transfer.push(buffer);
    }
    return { packed, transfer };
  }

  /**
   * The buffers go over to the page without a copy: those holding heads still to be
   * packed are copied for them (a first listing's every one, a later one's few).
   */
  private keepFreshHeads(): void {
    const spans = this.freshSpans;
    const copies: ArrayBuffer[] = [];
    for (let i = 0; i < spans.length; i += 3) {
      const at = spans[i];
      if (at >= 0) copies[at] ??= this.buffers[at].slice(0);
    }
    this.freshBuffers = copies;
  }
}

export function unpackListing(packed: PackedListing): ListingAnswer {
  if ('error' in packed) return packed;
  const { spans, buffers } = packed;
  const records = JSON.parse(packed.records) as ListedRecord[];
  records.forEach((record, i) => {
    if (spans[i * 3] >= 0) record.raw = new Uint8Array(buffers[spans[i * 3]], spans[i * 3 + 1], spans[i * 3 + 2]);
  });
  const { packs, packRecords } = packed;
  return { records, folders: packed.folders, ...(packs ? { packs } : {}), ...(packRecords ? { packRecords } : {}) };
}

/** A listing read in a worker, and the library's first screen, which comes ahead of it (null when there is none). */
interface WorkerListing {
  listing: Promise<PackedListing | null>;
  screen: Promise<FirstScreen | null>;
}

/**
 * Runs the reader in a worker; its listing is null when no worker could be
 * started or it failed. It brings no first screen: the page is past its start.
 */
function inWorker(): WorkerListing {
  const listing = new Promise<PackedListing | null>((end) => {
    if (typeof Worker === 'undefined') return end(null);
    let worker: Worker;
    try {
      worker = new Worker(LISTING_WORKER_URL, { type: 'module' });
    } catch {
      return end(null);
    }
    worker.onmessage = (event: MessageEvent<PackedListing | typeof LISTING_DONE>) => {
      const { data } = event;
      if (data === LISTING_DONE) worker.terminate();
      else end(data);
    };
    worker.onerror = () => {
      worker.terminate();
      end(null);
    };
  });
  return { listing, screen: Promise.resolve(null) };
}

/** The listing the page's worker began reading before the page's scripts loaded (index.html), once. */
function startedListing(): WorkerListing | null {
  if (typeof window === 'undefined' || !window.__tavloListing) return null;
  const started = {
    listing: window.__tavloListing.catch(() => null),
    screen: (window.__tavloFirstScreen ?? Promise.resolve(null)).then(
      (answer) => readFirstScreen(answer),
      () => null,
    ),
  };
  window.__tavloListing = window.__tavloFirstScreen = undefined;
  return started;
}

/**
 * Runs `list_heads`: every note's head, enough to draw the list. The first
 * call takes the answer the page asked for while it was loading, when there
 * is one. Rejects with an error text.
 *
 * The notes of the packs' records are made a step a task.
 *
 * `onScreen` is handed the library's first screen as soon as the host has
 * answered it (see `FirstScreen`), to draw, unless the listing came first. The
 * notes are then made after its frame, and the screen is told whether the
 * listing is the library it was made from (`ScreenEntries.listed`) before the
 * listing is answered. A screen that cannot be read is passed over.
 */
export async function listHeads(onScreen?: (screen: ScreenEntries) => void): Promise<Listing> {
  const started = startedListing();
  let run = started ?? inWorker();
  // A screen that comes after the listing is not drawn: the listing is.
  let late = false;
  const draw = (screen: FirstScreen | null) => {
    if (!screen || !onScreen || late) return null;
    try {
      const entries = screenEntries(screen);
      onScreen(entries);
      return entries;
    } catch {
      return null;
    }
  };
  let drawing = run.screen.then(draw);
  let listing = await run.listing;
  if (!listing && started) {
    run = inWorker();
    drawing = run.screen.then(draw);
    listing = await run.listing;
  }
  const answer = listing ? unpackListing(listing) : await fetchListing('list_heads');
  if ('error' in answer) throw answer.error;
  // Drawn by now, if at all.
  const drawn = await Promise.race([drawing, null]);
  late = true;
  let records: ListedRecord[];
  try {
    if (drawn) await afterPaint();
    // A step a task with or without a screen: a first start's 50,000 notes held the page for 300–450 ms in one.
    const notes = answer.packRecords ? await packedRecordsInSteps(answer.packRecords) : null;
    if (notes) await nextTask();
    records = allRecords(answer.records, answer.packs, notes ?? undefined);
  } catch (reason) {
    throw `list_heads: unexpected answer from the host (${errorText(reason)})`;
  }
  if (drawn) {
    const stamp = await stampInSteps(records.length, (i) => records[i].rel, (i) => records[i].modified_ms, answer.folders);
    drawn.listed = stamp === drawn.stamp;
    await nextTask();
  }
  // For the start-up benchmark: when the listing was in the page's hands.
  performance.mark(LISTING_MARK);
  return [records.map(listedEntry), answer.folders];
}
