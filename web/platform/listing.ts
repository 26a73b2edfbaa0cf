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
// ones, then `],[folders]]`). An answer of any other shape is still read, with
// a plain JSON parse.
import { errorText } from './shell';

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
   * The reader's worker's own record of this head from an earlier listing, as the
   * bytes of its JSON text (the host keeps it beside the head, see `ListingPacker`):
   * nothing to read again.
   */
  packed?: Uint8Array;
}

/** What the reader makes of one answer, or the host's failure text. */
export type ListingAnswer = { records: ListedRecord[]; folders: string[] } | { error: string };

const NEWLINE = 0x0a;
const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const utf8 = new TextDecoder();
const encoder = new TextEncoder();
const ascii = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));
const REL_OPEN = ascii('{"rel":"');
const CONTENT_OPEN = ascii(',"content":"');
const HEAD_OPEN = ascii(',"head":"');
const PACK_OPEN = ascii(',"pack":[');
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
  // A head may come with the worker's record of it: `,"pack":[<length>,<record>]` after the rel.
  let packed: Uint8Array | undefined;
  let afterRel = relEnd + 1;
  if (complete !== undefined && startsWith(line, afterRel, PACK_OPEN)) {
    let at = afterRel + PACK_OPEN.length;
    let length = 0;
    while (at < contentEnd && line[at] >= 0x30 && line[at] <= 0x39) length = length * 10 + (line[at++] - 0x30);
    if (line[at] !== 0x2c || at + 1 + length >= contentEnd || line[at + 1 + length] !== 0x5d) return null;
    packed = line.subarray(at + 1, at + 1 + length);
    afterRel = at + 2 + length;
  }
  const opener = complete === undefined ? CONTENT_OPEN : HEAD_OPEN;
  if (!startsWith(line, afterRel, opener)) return null;
  const contentStart = afterRel + opener.length;
  if (contentEnd < contentStart) return null;
  // The content's closing quote must not be an escaped one.
  let slashes = 0;
  for (let i = contentEnd - 1; i >= contentStart && line[i] === BACKSLASH; i--) slashes++;
  if (slashes % 2 === 1) return null;

  const raw = line.subarray(contentStart, contentEnd);
  if (packed !== undefined) return new PackedLine(line, relEnd, modifiedMs, raw, complete!, packed);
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

/** A line that came with its record: nothing in it is decoded unless asked for (the record has it all). */
class PackedLine implements ListedRecord {
  constructor(
    private readonly line: Uint8Array,
    private readonly relEnd: number,
    readonly modified_ms: number,
    readonly raw: Uint8Array,
    readonly complete: boolean,
    readonly packed: Uint8Array,
  ) {}

  get rel(): string {
    return JSON.parse(utf8.decode(this.line.subarray(REL_OPEN.length - 1, this.relEnd + 1))) as string;
  }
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
      this.line(concat(this.carry));
      this.carry = [];
      start = nl + 1;
    }
    if (start < chunk.length) this.carry.push(chunk.subarray(start));
  }

  /** The records and folders; throws when the answer is not a listing at all. */
  finish(): { records: ListedRecord[]; folders: string[] } {
    if (!this.plain && this.carry.length > 0) this.line(concat(this.carry));
    if (!this.plain && this.folders !== null) return { records: this.records, folders: this.folders };
    if (!this.keep) throw new Error('not a listing of the host');
    const [entries, folders] = JSON.parse(utf8.decode(concat(this.all))) as [ListedRecord[], string[]];
    if (!Array.isArray(entries) || !Array.isArray(folders)) throw new Error('not a listing');
    return {
      records: entries.map((entry) => {
        const { rel, modified_ms } = entry;
        // A heads listing names its text `head`.
        const { content, head, complete } = entry as ListedRecord & { head?: string };
        return typeof complete === 'boolean' ? { rel, content: head, complete, modified_ms } : { rel, content, modified_ms };
      }),
      folders,
    };
  }

  private line(bytes: Uint8Array): void {
    const first = this.lines++ === 0;
    if (first) {
      if (bytes.length !== 2 || bytes[0] !== 0x5b || bytes[1] !== 0x5b) this.plain = true;
      return;
    }
    if (this.folders !== null) {
      this.plain = true;
      return;
    }
    if (bytes[0] === 0x5d) {
      // `],[…]]`: the folder list closes the answer.
      const text = utf8.decode(bytes);
      try {
        if (!text.startsWith('],[') || !text.endsWith(']]')) throw new Error('shape');
        const folders: unknown = JSON.parse(text.slice(2, -1));
        if (!Array.isArray(folders)) throw new Error('shape');
        this.folders = folders as string[];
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

/** The entry of a record: its text is decoded the first time it is read. */
export function listedEntry(record: ListedRecord): ListedEntry {
  const { raw } = record;
  let text = record.content ?? null;
  return {
    rel: record.rel,
    get content() {
      return (text ??= JSON.parse('"' + utf8.decode(raw) + '"') as string);
    },
    modified_ms: record.modified_ms,
    complete: record.complete,
    head: record.head,
    restHasText: record.restHasText,
    fields: record.fields,
  };
}

export type ListingCommand = 'list_heads' | 'list_all';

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

/**
 * Sends a listing command and reads the answer as it streams in. Never rejects.
 * With `keep` false the records go to `each` only (see `ListingReader`).
 */
export async function fetchListing(
  command: ListingCommand,
  each?: (record: ListedRecord) => void,
  keep = true,
  args: Record<string, string> = {},
): Promise<ListingAnswer> {
  const reader = new ListingReader(each, keep);
  try {
    const response = await fetch(`/ipc/${command}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    });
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
  }
}

/**
 * A listing as the worker posts it: the records' bytes as spans of a few
 * buffers (which move over without a copy) and everything else as one JSON
 * text (as bytes, when records come as bytes from an earlier listing); far
 * cheaper to take in on the page than ten thousand small objects.
 */
export type PackedListing = { folders: string[]; records: string | Uint8Array; spans: Int32Array; buffers: ArrayBuffer[] } | { error: string };

/**
 * Packs records one by one as they are read (the work then hides in the waits
 * for the next bytes); `finish` packs whatever it was not shown.
 */
export class ListingPacker {
  // Each record's JSON: made here, or the bytes of one made in an earlier listing.
  private parts: (string | Uint8Array)[] = [];
  private spans: number[] = [];
  private buffers: ArrayBuffer[] = [];
  private index = new Map<ArrayBuffer, number>();
  private last: ListedRecord | null = null;
  private fresh: string[] = [];

  add(record: ListedRecord): void {
    const { raw, packed } = record;
    if (raw) {
      const buffer = raw.buffer as ArrayBuffer;
      let at = this.index.get(buffer);
      if (at === undefined) this.index.set(buffer, (at = this.buffers.push(buffer) - 1));
      this.spans.push(at, raw.byteOffset, raw.byteLength);
    } else {
      this.spans.push(-1, 0, 0);
    }
    if (packed !== undefined) {
      this.parts.push(packed);
    } else {
      const { raw: _raw, packed: _packed, ...rest } = record;
      const text = JSON.stringify(rest);
      this.parts.push(text);
      this.fresh.push(`${record.modified_ms} ${text}`);
    }
    this.last = record;
  }

  /**
   * The records made here and not handed in already made, one "<time> <record>"
   * line each: the host keeps them beside their heads for the next listing.
   */
  freshPacks(): string[] {
    return this.fresh;
  }

  finish(answer: ListingAnswer): { packed: PackedListing; transfer: ArrayBuffer[] } {
    if ('error' in answer) return { packed: answer, transfer: [] };
    const { records } = answer;
    // An answer read with a whole parse holds other records than those added.
    if (this.parts.length !== records.length || (records.length > 0 && records[records.length - 1] !== this.last)) {
      Object.assign(this, new ListingPacker());
      for (const record of records) this.add(record);
    }
    const spans = Int32Array.from(this.spans);
    // Made here, every one (a first listing): one text, which moves over as it is.
    if (this.parts.every((part) => typeof part === 'string')) {
      const packed = { folders: answer.folders, records: '[' + this.parts.join(',') + ']', spans, buffers: this.buffers };
      return { packed, transfer: [...this.buffers, spans.buffer as ArrayBuffer] };
    }
    const text = this.recordsText();
    const packed = { folders: answer.folders, records: text, spans, buffers: this.buffers };
    return { packed, transfer: [...this.buffers, spans.buffer as ArrayBuffer, text.buffer as ArrayBuffer] };
  }

  /** The records as the bytes of one JSON array: the page decodes it once, and the runs made here are encoded once each. */
  private recordsText(): Uint8Array {
    const pieces: Uint8Array[] = [];
    let run: string[] = [];
    const endRun = () => {
      if (run.length > 0) pieces.push(encoder.encode(run.join(',')));
      run = [];
    };
    for (const part of this.parts) {
      if (typeof part === 'string') {
        run.push(part);
      } else {
        endRun();
        pieces.push(part);
      }
    }
    endRun();
    const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 2 + Math.max(0, pieces.length - 1)));
    out[0] = 0x5b;
    let at = 1;
    pieces.forEach((piece, i) => {
      if (i > 0) out[at++] = 0x2c;
      out.set(piece, at);
      at += piece.length;
    });
    out[at] = 0x5d;
    return out;
  }
}

export function unpackListing(packed: PackedListing): ListingAnswer {
  if ('error' in packed) return packed;
  const { spans, buffers } = packed;
  const records = JSON.parse(typeof packed.records === 'string' ? packed.records : utf8.decode(packed.records)) as ListedRecord[];
  records.forEach((record, i) => {
    if (spans[i * 3] >= 0) record.raw = new Uint8Array(buffers[spans[i * 3]], spans[i * 3 + 1], spans[i * 3 + 2]);
  });
  return { records, folders: packed.folders };
}

/** Runs the reader in a worker; null when no worker could be started or it failed. */
function inWorker(): Promise<PackedListing | null> {
  if (typeof Worker === 'undefined') return Promise.resolve(null);
  return new Promise((resolve) => {
    let worker: Worker;
    try {
      worker = new Worker(LISTING_WORKER_URL, { type: 'module' });
    } catch {
      resolve(null);
      return;
    }
    worker.onmessage = (event: MessageEvent<PackedListing | typeof LISTING_DONE>) => {
      if (event.data === LISTING_DONE) worker.terminate();
      else resolve(event.data);
    };
    worker.onerror = () => {
      worker.terminate();
      resolve(null);
    };
  });
}

/**
 * Runs `list_heads`: every note's head, enough to draw the list. The first
 * call takes the answer the page asked for while it was loading, when there
 * is one. Rejects with an error text.
 */
export async function listHeads(): Promise<Listing> {
  const early = typeof window !== 'undefined' ? window.__tavloListing : undefined;
  if (early) window.__tavloListing = undefined;
  const packed = (await early?.catch(() => null)) ?? (await inWorker());
  const answer = packed ? unpackListing(packed) : await fetchListing('list_heads');
  // For the start-up benchmark: when the listing was in the page's hands.
  performance.mark(LISTING_MARK);
  if ('error' in answer) throw answer.error;
  return [answer.records.map(listedEntry), answer.folders];
}
