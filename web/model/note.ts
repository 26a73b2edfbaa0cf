// The note file: a front-matter block of six keys, then the Markdown body.
// `parseNote` is the only reader and `serializeNote` the only writer. Lines of
// the block that other tools wrote are kept as they stand and written back.
import { fileStem, notebookOf } from './paths';
import { isStatus, type Status } from './status';
import { localTimestamp, timestampFromMs } from './time';

/** One note as the front end holds it. Plain value: replaced on change, never mutated. */
export interface Note {
  rel: string;
  notebook: string;
  title: string;
  status: Status;
  tags: string[];
  pinned: boolean;
  created: string;
  updated: string;
  body: string;
  modifiedMs: number;
  /**
   * The front-matter lines that are not the six keys' own (other keys with the
   * lines under them, comments, blank lines), in file order; written back after
   * the six. Absent or empty when the block held nothing else.
   */
  keptLines?: readonly string[];
  /**
   * Set when the list drew the note from its head: `body` is then only the
   * opening of the body, enough for the card, and the note is read whole
   * before anything shows, edits or writes its body.
   */
  partial?: true;
}

const KEYS = new Set(['title', 'status', 'tags', 'pinned', 'created', 'updated']);

/**
 * End of the double-quoted string that opens at `start`: the index just past
 * its closing quote, or -1 when it never closes (then the quote is an
 * ordinary character).
 */
function quotedEnd(text: string, start: number): number {
  for (let i = start + 1; i < text.length; i++) {
    if (text[i] === '\\') i++;
    else if (text[i] === '"') return i + 1;
  }
  return -1;
}

/** Drops a trailing comment: whitespace followed by `#`, outside double-quoted strings. */
function stripComment(raw: string): string {
  if (!raw.includes('#')) return raw;
  for (let i = 0; i < raw.length; i++) {
    const c = raw[i];
    if (c === '"') {
      const end = quotedEnd(raw, i);
      if (end >= 0) i = end - 1;
    } else if (/\s/.test(c) && raw[i + 1] === '#') {
      return raw.slice(0, i);
    }
  }
  return raw;
}

/** A value after its comment is gone: trimmed, then unquoted. */
function unquote(text: string): string {
  const t = text.trim();
  if (t.startsWith('"') && t.endsWith('"')) {
    if (t.length >= 2) {
      try {
        return JSON.parse(t) as string;
      } catch {
        // not a JSON string literal: take the text between the quotes as it stands
      }
    }
    return t.slice(1, -1);
  }
  if (t.startsWith("'") && t.endsWith("'")) return t.slice(1, -1);
  return t;
}

function readValue(raw: string): string {
  return unquote(stripComment(raw));
}

/** Splits at commas that are not inside a double-quoted string. */
function splitItems(text: string): string[] {
  if (!text.includes('"')) return text.split(',');
  const items: string[] = [];
  let from = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '"') {
      const end = quotedEnd(text, i);
      if (end >= 0) i = end - 1;
    } else if (text[i] === ',') {
      items.push(text.slice(from, i));
      from = i + 1;
    }
  }
  items.push(text.slice(from));
  return items;
}

function readTags(raw: string): string[] {
  let text = stripComment(raw).trim();
  if (text.length >= 2 && text.startsWith('[') && text.endsWith(']')) text = text.slice(1, -1);
  if (text.trim() === '') return [];
  return splitItems(text)
    .map((item) => {
      const value = unquote(item);
      return (value.startsWith('#') ? value.slice(1) : value).trim();
    })
    .filter((tag) => tag !== '');
}

/** A note's text split into its front-matter block (null when it has none) and its body. */
function split(text: string): { block: string | null; body: string } {
  const source = text.includes('\r') ? text.replace(/\r\n/g, '\n') : text;
  if (source.startsWith('---\n')) {
    const close = source.indexOf('\n---', 4);
    if (close >= 0) return { block: source.slice(4, close), body: source.slice(close + 4).replace(/^\n+/, '') };
  }
  return { block: null, body: source };
}

/** Whether a block line hangs under the key line above it: indented, or a `- ` list item. */
const hangs = (line: string) => /^[ \t]/.test(line) || line === '-' || line.startsWith('- ');

/**
 * Every field but the body, from the front-matter block (null when there is
 * none). A line whose key is one of the six sets that field (a later one wins),
 * wherever it stands; the lines hanging under such a key at the margin go with
 * it. Everything else is kept for `serializeNote` to write back.
 */
function readFields(rel: string, block: string | null, modifiedMs?: number): NoteFields {
  const fields = new Map<string, string>();
  const kept: string[] = [];
  if (block !== null) {
    let underOwnKey = false;
    for (const line of block.split('\n')) {
      const colon = line.indexOf(':');
      const key = colon > 0 ? line.slice(0, colon).trim().toLowerCase() : '';
      if (KEYS.has(key)) {
        fields.set(key, line.slice(colon + 1));
        // An indented own key sits inside another key's lines, which go on after it.
        if (!hangs(line)) underOwnKey = true;
        continue;
      }
      if (hangs(line)) {
        if (!underOwnKey) kept.push(line);
        continue;
      }
      underOwnKey = false;
      kept.push(line);
    }
  }
  const value = (key: string) => {
    const raw = fields.get(key);
    return raw === undefined ? '' : readValue(raw);
  };
  const status = value('status');
  const ms = modifiedMs ?? 0;
  const note: NoteFields = {
    rel,
    notebook: notebookOf(rel),
    title: value('title') || fileStem(rel),
    status: isStatus(status) ? status : 'active',
    tags: fields.has('tags') ? readTags(fields.get('tags')!) : [],
    pinned: value('pinned') === 'true',
    created: value('created') || localTimestamp(),
    updated: value('updated') || (ms > 0 ? timestampFromMs(ms) : localTimestamp()),
    modifiedMs: ms,
  };
  if (kept.length > 0) note.keptLines = kept;
  return note;
}

/** The body of a note file: the text after its front-matter block. */
export function noteBody(text: string): string {
  return split(text).body;
}

/** Reads a note file. Never fails: whatever is missing or unreadable takes its default. */
export function parseNote(rel: string, text: string, modifiedMs?: number): Note {
  const { block, body } = split(text);
  return { ...readFields(rel, block, modifiedMs), body };
}

/** Every field of a note but its body. */
export type NoteFields = Omit<Note, 'body'>;

/** One note as the library listing hands it over. */
export interface NoteSource {
  rel: string;
  /** The whole text; with a large library it may be decoded only when read. */
  readonly content: string;
  modified_ms: number;
  /** False when `content` is only the head of the text: its front-matter block and the body's opening. */
  complete?: boolean;
  /** A prefix of `content` holding its whole front-matter block ("" when it opens none). */
  head?: string;
  /** Whether anything but blank space follows `head`. */
  restHasText?: boolean;
  /** The fields, when already read from `head` (by `listedFields`, in the listing's worker). */
  fields?: NoteFields;
  /**
   * Known by its fields alone, as the listing's worker recorded them in an earlier
   * listing (`fields` then holds `PackedFields`): the note has no body until read whole.
   */
  bare?: true;
  /** A bare note's card excerpt; null when its head did not settle one. */
  readonly excerpt?: string | null;
  /** A bare source's note once made (see `makeBareNotes`). */
  made?: Note;
}

/**
 * What the listing's worker keeps of a note read from its head, for the next
 * listing: `[rel, file time, whether the body has text (1 or 0), title, status,
 * tags, pinned (1 or 0), created, updated, kept lines (when any)]`. An array,
 * which the page reads far faster than objects with keys.
 */
export type PackedFields = [string, number, 0 | 1, string, Status, string[], 0 | 1, string, string, (readonly string[])?];

export function packedFields(f: NoteFields, hasText: boolean): PackedFields {
  const packed: PackedFields = [f.rel, f.modifiedMs, hasText ? 1 : 0, f.title, f.status, f.tags, f.pinned ? 1 : 0, f.created, f.updated];
  if (f.keptLines) packed.push(f.keptLines);
  return packed;
}

const isText = (value: unknown): value is string => typeof value === 'string';
const isFlag = (value: unknown) => value === 0 || value === 1;

/** Whether `value` is a record as `packedFields` writes it, every field of its type. */
export function isPackedFields(value: unknown): value is PackedFields {
  const f = value as unknown[];
  return (
    Array.isArray(f) &&
    isText(f[0]) &&
    typeof f[1] === 'number' &&
    isFlag(f[2]) &&
    isText(f[3]) &&
    isText(f[4]) &&
    Array.isArray(f[5]) &&
    f[5].every(isText) &&
    isFlag(f[6]) &&
    isText(f[7]) &&
    isText(f[8]) &&
    (f[9] === undefined || (Array.isArray(f[9]) && f[9].every(isText)))
  );
}

/** The fields of a listed note read from its head alone; null when the whole text is needed. */
export function listedFields(entry: Pick<NoteSource, 'rel' | 'head' | 'modified_ms'>): NoteFields | null {
  const { head } = entry;
  if (head === undefined) return null;
  const block = head === '' ? null : split(head).block;
  if (head !== '' && block === null) return null;
  return readFields(entry.rel, block, entry.modified_ms);
}

const bodyHints = new WeakMap<Note, boolean>();
// Whole notes as the listing read them: their bodies are their files' texts at their times.
const asListed = new WeakSet<Note>();

/** The time of the file whose text a whole note's body is, for a note as listed; undefined for any other. */
export function listedFileTime(note: Note): number | undefined {
  return asListed.has(note) ? note.modifiedMs : undefined;
}

/**
 * A note the listing knows by its fields alone (see `NoteSource.bare`): no body
 * until read whole, and its card excerpt as listed. A library holds tens of
 * thousands, so they are made from the packed fields with nothing in between.
 */
class BareNote implements Note {
  rel: string;
  notebook: string;
  title: string;
  status: Status;
  tags: string[];
  pinned: boolean;
  created: string;
  updated: string;
  body = '';
  modifiedMs: number;
  keptLines?: readonly string[];
  partial = true as const;
  // Private: a copy of the note or a comparison of its fields never sees them.
  readonly #source: NoteSource;
  readonly #hasText: boolean;

  /** `folder`: the notebook of the note made before, whose text this one shares when it is in it too. */
  constructor(source: NoteSource, folder = '') {
    const f = source.fields as unknown as PackedFields;
    const { rel } = source;
    this.rel = rel;
    this.notebook = rel.lastIndexOf('/') === folder.length && rel.startsWith(folder) ? folder : notebookOf(rel);
    this.title = f[3];
    this.status = f[4];
    this.tags = f[5];
    this.pinned = f[6] === 1;
    this.created = f[7];
    this.updated = f[8];
    this.modifiedMs = source.modified_ms;
    if (f[9]) this.keptLines = f[9];
    this.#source = source;
    this.#hasText = f[2] === 1;
  }

  get hasText(): boolean {
    return this.#hasText;
  }

  get excerpt(): string | null {
    return this.#source.excerpt ?? null;
  }
}

function bareNote(entry: NoteSource): Note {
  return entry.made ?? new BareNote(entry);
}

/**
 * Makes the notes of bare sources ahead of the listing that holds them (while
 * the rest of it still streams): `parseListed` then hands each one over as made.
 * Kept on the source itself: a weak map of tens of thousands of entries costs
 * every garbage collection of the start-up.
 */
export function makeBareNotes(entries: readonly NoteSource[]): void {
  // A listing holds a folder's notes together: they share one text of its name, which
  // the sidebar's counts then look up without reading it again.
  let folder = '';
  for (const entry of entries) {
    if (!entry.bare || entry.made) continue;
    const note = new BareNote(entry, folder);
    entry.made = note;
    folder = note.notebook;
  }
}

/** A bare note's card excerpt as listed (null: to be read whole); undefined for any other note. */
export function knownExcerpt(note: Note): string | null | undefined {
  return note instanceof BareNote ? note.excerpt : undefined;
}

/**
 * `parseNote` of a listed note. When the listing hands over the head of the
 * text (or the fields read from it), the body is split off the whole text
 * only the first time it is read: at start-up most bodies are never read.
 */
export function parseListed(entry: NoteSource): Note {
  if (entry.bare) return bareNote(entry);
  const f = entry.fields ?? listedFields(entry);
  if (entry.complete === false) {
    // A head holds the note's whole front-matter block, so only the body is short.
    return listedNote(f ?? readFields(entry.rel, split(entry.content).block, entry.modified_ms), entry, true);
  }
  const note = f ? listedNote(f, entry, false) : parseNote(entry.rel, entry.content, entry.modified_ms);
  if (f && entry.restHasText !== undefined) bodyHints.set(note, entry.restHasText);
  asListed.add(note);
  return note;
}

/**
 * A listed note of one fixed shape (a library holds tens of thousands), its body
 * split off the listed text when first read: the whole body, or for a head only its opening.
 */
function listedNote(f: NoteFields, entry: NoteSource, partial: boolean): Note {
  let body: string | null = null;
  const note: Note = {
    rel: f.rel,
    notebook: f.notebook,
    title: f.title,
    status: f.status,
    tags: f.tags,
    pinned: f.pinned,
    created: f.created,
    updated: f.updated,
    modifiedMs: f.modifiedMs,
    get body() {
      return (body ??= split(entry.content).body);
    },
  };
  if (f.keptLines) note.keptLines = f.keptLines;
  if (partial) note.partial = true;
  return note;
}

/** Whether the body holds any text, without reading it when the listing told already. */
export function bodyHasText(note: Note): boolean {
  if (note instanceof BareNote) return note.hasText;
  // What follows a head is more text (the host cut it there).
  if (note.partial) return true;
  return bodyHints.get(note) ?? /\S/.test(note.body);
}

// Line breaks are quoted too: written bare they would split the front-matter
// line and lose the rest of the text (or even end the block early).
const NEEDS_QUOTES = /[:#[\]{},"'\n\r]|^\s|\s$/;

/** A title or tag as written in the front matter: bare, or as a JSON string literal. */
export function quoteValue(text: string): string {
  return NEEDS_QUOTES.test(text) ? JSON.stringify(text) : text;
}

/**
 * Writes a note file: always all six keys, in a fixed order, then the lines
 * kept from the file as it was read, then the body as held.
 */
export function serializeNote(
  note: Pick<Note, 'title' | 'status' | 'tags' | 'pinned' | 'created' | 'updated' | 'body' | 'keptLines' | 'partial'>,
): string {
  // Written with only its opening, the rest of the body would be lost.
  if (note.partial) throw new Error('the note was not read whole');
  return [
    '---',
    `title: ${quoteValue(note.title)}`,
    `status: ${note.status}`,
    `tags: [${note.tags.map(quoteValue).join(', ')}]`,
    `pinned: ${note.pinned ? 'true' : 'false'}`,
    `created: ${note.created}`,
    `updated: ${note.updated}`,
    ...(note.keptLines ?? []),
    '---',
    '',
    note.body,
  ].join('\n');
}
