// The search index kept up to date one document at a time: a changed note is
// taken out with its old text and added with its new one, never the whole
// list again. It answers exactly as a fresh index of the same notes would.
//
// It can also start from the index a previous run saved. Each saved note is
// then known by its fields, the time of the file its body came from and a sum
// of that body, not by its text; the page names every note again at start, and
// a saved note is kept only when it is the same (same time, or same sum), else
// taken out. Taking out a note whose text is not kept leaves traces in the
// term tree, which change scores until swept (`vacuum`), so queries wait for it.
import MiniSearch, { type AsPlainObject } from 'minisearch';
import { EscapedBody, textSum } from './escaped';
import { foldedTerms, TermCounts } from './fold';
import { noteBody } from '../model/note';
import { SEARCH_OPTIONS, searchRels, type HeadDoc, type RetitledDoc, type SearchDoc } from './options';

/** One batch of changes: documents added or replaced, and rels taken out. */
export interface IndexChanges {
  upsert: readonly SearchDoc[];
  remove: readonly string[];
}

/** A saved index as written to the host: see `SearchIndexStore.toSaved`. */
export interface SavedIndex {
  format: string;
  /** What the folding made of a fixed text when it was saved: another folding makes another index. */
  probe: string[];
  /** [rel, title, tagText, file time its body was read at or null, sum of the body]. */
  docs: [string, string, string, number | null, string][];
  /** The index as the library writes it, but for its terms (`index` is empty): those are in `terms`. */
  index: AsPlainObject;
  /** Each term with its postings packed (see `packPostings`): a quarter of the size of the library's own form, and read far faster. */
  terms: [string, string][];
}

// 2: a field's length counts its distinct folded terms (1 counted the words as written).
// 3: the terms' postings are packed.
const FORMAT = 'tavlo-search-3';
const PROBE = 'Éclair-Café fichier.name ٱلأُمَّة الإنترنت مدرسة كتـــاب هُدى 2026';
const probe = () => foldedTerms(PROBE);

// The sweep is never left to run on its own: queries wait for it instead.
const OPTIONS = { ...SEARCH_OPTIONS, autoVacuum: false as const };

type TermEntry = unknown;
interface TermTree {
  fetch(term: string, initial: () => TermEntry): TermEntry;
  get(term: string): TermEntry | undefined;
  delete(term: string): void;
}

/**
 * Lets the index's term tree answer repeated lookups of a term from a plain table. Adding
 * a note looks up each word it holds in the tree, one walk down it each; most words recur from
 * note to note, and the table turns the walk into one hash lookup. The table holds the tree's
 * own entries, and a term taken out of the tree leaves it too.
 */
function cacheTerms(index: MiniSearch<SearchDoc>): { index: MiniSearch<SearchDoc>; add: AddCounted; retitle: Retitle } {
  const tree = (index as unknown as { _index: TermTree })._index;
  const entries = new Map<string, TermEntry>();
  const fetch = tree.fetch.bind(tree);
  const remove = tree.delete.bind(tree);
  tree.fetch = (term, initial) => {
    let entry = entries.get(term);
    if (entry === undefined) {
      entry = fetch(term, initial);
      entries.set(term, entry);
    }
    return entry;
  };
  tree.delete = (term) => {
    entries.delete(term);
    remove(term);
  };
  const lookup = (term: string) => entries.get(term) ?? tree.get(term);
  const { add, retitle } = countTerms(index, tree, lookup);
  // Taking everything out replaces the tree (and would leave the table behind): this index never does.
  index.removeAll = (documents?: readonly SearchDoc[]) => {
    if (documents === undefined) throw new Error('the search index is never emptied at once');
    MiniSearch.prototype.removeAll.call(index, documents);
  };
  return { index, add, retitle };
}

/** Adds a note whose body's terms are counted already (`body`), or counts them from `doc`. */
type AddCounted = (doc: Omit<SearchDoc, 'body'> & { body?: string }, body?: TermCounts) => void;
/** Gives an indexed note another title and tags, its body's postings left as they are. */
type Retitle = (rel: string, before: { title: string; tagText: string }, after: { title: string; tagText: string }) => void;

type FieldIndex = Map<number, number>;
/** The parts of the index `add` works on. */
interface IndexParts {
  _idToShortId: Map<string, number>;
  _fieldIds: Record<string, number>;
  _documentCount: number;
  _storedFields: Map<number, unknown>;
  _documentIds: Map<number, string>;
  _fieldLength: Map<number, unknown>;
  addDocumentId(id: string): number;
  saveStoredFields(shortId: number, doc: object): void;
  addFieldLength(shortId: number, fieldId: number, count: number, length: number): void;
  removeFieldLength(shortId: number, fieldId: number, count: number, length: number): void;
  warnDocumentChanged(shortId: number, fieldId: number, term: string): void;
}
const FIELDS = SEARCH_OPTIONS.fields as readonly (keyof SearchDoc & string)[];
const newEntry = () => new PackedEntry();

/**
 * Adds a note with each of its terms counted first: the index then takes each distinct term of a
 * field once, with its count, where its own `add` takes every word one at a time (a note repeats
 * most of its words). The index comes out the same, entry for entry and in the same order: terms
 * are taken in the order they first occur, and a field's length is its number of distinct terms.
 * It relies on the terms coming out of the split as kept (`processTerm` leaves them as they are).
 * A term new to the index gathers its postings without maps until it is first used (`PackedEntry`).
 */
function countTerms(
  index: MiniSearch<SearchDoc>,
  tree: TermTree,
  lookup: (term: string) => TermEntry | undefined,
): { add: AddCounted; retitle: Retitle } {
  const parts = index as unknown as IndexParts;
  const counter = new TermCounts();
  // Each counted term of a field, for a note not in that field's postings yet: each term comes once.
  const postAll = ({ terms, counts }: TermCounts, fieldId: number, shortId: number) => {
    for (let i = 0; i < terms.length; i++) {
      const entry = tree.fetch(terms[i]!, newEntry) as Map<number, FieldIndex>;
      if (entry instanceof PackedEntry) entry.add(fieldId, shortId, counts[i]!);
      else {
        const notes = entry.get(fieldId);
        if (notes === undefined) entry.set(fieldId, new Map([[shortId, counts[i]!]]));
        else notes.set(shortId, counts[i]!);
      }
    }
  };
  const add: AddCounted = (doc, body) => {
    if (parts._idToShortId.has(doc.rel)) throw new Error(`MiniSearch: duplicate ID ${doc.rel}`);
    const shortId = parts.addDocumentId(doc.rel);
    parts.saveStoredFields(shortId, doc);
    for (const field of FIELDS) {
      const value = doc[field];
      const counted = field === 'body' && body ? body : value == null ? null : counter.count(String(value));
      if (!counted) continue;
      const fieldId = parts._fieldIds[field]!;
      parts.addFieldLength(shortId, fieldId, parts._documentCount - 1, counted.terms.length);
      postAll(counted, fieldId, shortId);
    }
  };
  index.add = (doc: SearchDoc) => add(doc);
  // Taken out the same way, each distinct term once: the library's own `remove` takes each word
  // one at a time, with two walks down the term tree each, which made every keystroke in a long
  // note cost the worker milliseconds. The index comes out as the library's would leave it.
  // A field's terms taken out of a note, each distinct term once.
  const takeField = (shortId: number, fieldId: number, value: string) => {
    const { terms } = counter.count(value);
    parts.removeFieldLength(shortId, fieldId, parts._documentCount, terms.length);
    for (const term of terms) {
      const entry = lookup(term) as Map<number, FieldIndex> | undefined;
      const notes = entry?.get(fieldId);
      if (!entry || !notes?.has(shortId)) {
        parts.warnDocumentChanged(shortId, fieldId, term);
        continue;
      }
      if (notes.size <= 1) entry.delete(fieldId);
      else notes.delete(shortId);
      if (entry.size === 0) tree.delete(term);
    }
  };
  // Taken out the same way, each distinct term once: the library's own `remove` takes each word
  // one at a time, with two walks down the term tree each, which made every keystroke in a long
  // note cost the worker milliseconds. The index comes out as the library's would leave it.
  index.remove = (doc: SearchDoc) => {
    const shortId = parts._idToShortId.get(doc.rel);
    if (shortId === undefined) throw new Error(`MiniSearch: cannot remove document with ID ${doc.rel}: it is not in the index`);
    for (const field of FIELDS) {
      const value = doc[field];
      if (value != null) takeField(shortId, parts._fieldIds[field]!, String(value));
    }
    parts._storedFields.delete(shortId);
    parts._documentIds.delete(shortId);
    parts._idToShortId.delete(doc.rel);
    parts._fieldLength.delete(shortId);
    parts._documentCount -= 1;
  };
  // A new title or tags, the note keeping its id: taking the note out and adding it again would
  // take out and count its whole body again on every keystroke in its title.
  const retitle: Retitle = (rel, before, after) => {
    const shortId = parts._idToShortId.get(rel);
    if (shortId === undefined) throw new Error(`MiniSearch: cannot retitle document with ID ${rel}: it is not in the index`);
    for (const field of ['title', 'tagText'] as const) {
      if (before[field] === after[field]) continue;
      const fieldId = parts._fieldIds[field]!;
      takeField(shortId, fieldId, before[field]);
      const counted = counter.count(after[field]);
      parts.addFieldLength(shortId, fieldId, parts._documentCount - 1, counted.terms.length);
      postAll(counted, fieldId, shortId);
    }
  };
  return { add, retitle };
}

/** A term's notes in each field, as the library writes them: field id to note id (a number written as a key) to count. */
type WrittenPostings = Record<string, Record<string, number>>;

// Numbers are written five bits a character, the last character of each from one set and the ones
// before it from another: a note id step or a count under 32 (most are) takes one character.
const LAST = '0123456789abcdefghijklmnopqrstuv';
const MORE = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ-_.~()';
const DIGIT = new Int8Array(128).fill(-1);
for (let d = 0; d < 32; d++) {
  DIGIT[LAST.charCodeAt(d)] = d;
  DIGIT[MORE.charCodeAt(d)] = 32 + d;
}

function writeNumber(n: number, out: string[]) {
  let digits = LAST[n & 31]!;
  for (n = Math.floor(n / 32); n > 0; n = Math.floor(n / 32)) digits = MORE[n & 31]! + digits;
  out.push(digits);
}

/** The numbers a packed text holds; throws on a character it cannot hold or a number left unfinished. */
function readNumbers(text: string): number[] {
  const numbers: number[] = [];
  let n = 0;
  let open = false;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    const digit = code < 128 ? DIGIT[code]! : -1;
    if (digit < 0) throw new Error('bad postings');
    n = n * 32 + (digit & 31);
    if (n > Number.MAX_SAFE_INTEGER) throw new Error('bad postings');
    if (digit < 32) {
      numbers.push(n);
      n = 0;
      open = false;
    } else open = true;
  }
  if (open) throw new Error('bad postings');
  return numbers;
}

/**
 * A term's postings as one short text of numbers: for each field, its id and how many notes hold
 * the term there, then for each note (by ascending id) the step from the id before and the count.
 */
export function packPostings(fields: WrittenPostings): string {
  const out: string[] = [];
  for (const fieldId of Object.keys(fields)) {
    const notes = fields[fieldId]!;
    // Keys that are numbers come in ascending order.
    const ids = Object.keys(notes);
    writeNumber(Number(fieldId), out);
    writeNumber(ids.length, out);
    let before = 0;
    for (const id of ids) {
      const n = Number(id);
      writeNumber(n - before, out);
      writeNumber(notes[id]!, out);
      before = n;
    }
  }
  return out.join('');
}

/** `packPostings` of postings gathered as `PackedEntry.add` takes them, without their maps. */
function packPending(pending: readonly number[]): string {
  const fields: number[] = [];
  for (let i = 0; i < pending.length; i += 3) if (!fields.includes(pending[i]!)) fields.push(pending[i]!);
  // As the library writes them: fields by ascending id, each field's notes by ascending id (the order they came in).
  fields.sort((a, b) => a - b);
  const out: string[] = [];
  for (const fieldId of fields) {
    let notes = 0;
    for (let i = 0; i < pending.length; i += 3) if (pending[i] === fieldId) notes++;
    writeNumber(fieldId, out);
    writeNumber(notes, out);
    let before = 0;
    for (let i = 0; i < pending.length; i += 3) {
      if (pending[i] !== fieldId) continue;
      writeNumber(pending[i + 1]! - before, out);
      writeNumber(pending[i + 2]!, out);
      before = pending[i + 1]!;
    }
  }
  return out.join('');
}

/** A term's entry as the library writes it. */
function written(entry: Map<number, FieldIndex>): WrittenPostings {
  const fields: WrittenPostings = {};
  for (const [fieldId, notes] of entry) fields[fieldId] = Object.fromEntries(notes);
  return fields;
}

/**
 * The numbers of a term's packed postings, checked; throws on anything `packPostings` does not write.
 * (`unpackPostings` reads a text whole this way; a load checks with `checkPostings`, which makes no numbers.)
 */
function readPostings(packed: unknown): number[] {
  if (typeof packed !== 'string') throw new Error('postings are not a text');
  const numbers = readNumbers(packed);
  // A term is in a few fields at most: the ones seen are looked up in a plain list.
  const fields: number[] = [];
  for (let i = 0; i < numbers.length; ) {
    const fieldId = numbers[i]!;
    const count = numbers[i + 1];
    if (count === undefined || fields.includes(fieldId) || i + 2 + 2 * count > numbers.length) throw new Error('bad postings');
    fields.push(fieldId);
    for (let k = 0, at = i + 2; k < count; k++, at += 2) {
      if ((k > 0 && numbers[at] === 0) || numbers[at + 1] === 0) throw new Error('bad postings');
    }
    i += 2 + 2 * count;
  }
  return numbers;
}

/**
 * Throws on postings `readPostings` would throw on, without making their numbers: a saved
 * index checks every term's postings as it loads, and most are never unpacked.
 */
export function checkPostings(packed: unknown): void {
  if (typeof packed !== 'string') throw new Error('postings are not a text');
  // What the next number is: a field id, its count of notes, a note's step, or its count.
  let expect: 'field' | 'count' | 'step' | 'times' = 'field';
  let field = -1;
  let fields: number[] | null = null;
  let left = 0;
  let first = true;
  let n = 0;
  let open = false;
  for (let i = 0; i < packed.length; i++) {
    const code = packed.charCodeAt(i);
    const digit = code < 128 ? DIGIT[code]! : -1;
    if (digit < 0) throw new Error('bad postings');
    n = n * 32 + (digit & 31);
    if (n > Number.MAX_SAFE_INTEGER) throw new Error('bad postings');
    if (digit >= 32) {
      open = true;
      continue;
    }
    open = false;
    if (expect === 'field') {
      // A term is in a few fields at most: the ones seen are looked up in a plain list.
      if (field >= 0) (fields ??= []).push(field);
      if (n === field || fields?.includes(n)) throw new Error('bad postings');
      field = n;
      expect = 'count';
    } else if (expect === 'count') {
      left = n;
      first = true;
      expect = left === 0 ? 'field' : 'step';
    } else if (expect === 'step') {
      if (!first && n === 0) throw new Error('bad postings');
      first = false;
      expect = 'times';
    } else {
      if (n === 0) throw new Error('bad postings');
      expect = --left === 0 ? 'field' : 'step';
    }
    n = 0;
  }
  if (open || expect !== 'field') throw new Error('bad postings');
}

const mapSet = Map.prototype.set;

/** Fills a term's entry from the numbers of its postings (as `readPostings` or `checkPostings` checked them). */
function fillEntry(entry: Map<number, FieldIndex>, numbers: readonly number[]): Map<number, FieldIndex> {
  for (let i = 0; i < numbers.length; ) {
    const fieldId = numbers[i]!;
    const count = numbers[i + 1]!;
    const notes: FieldIndex = new Map();
    let id = 0;
    for (let at = i + 2, end = i + 2 + 2 * count; at < end; at += 2) {
      id += numbers[at]!;
      notes.set(id, numbers[at + 1]!);
    }
    mapSet.call(entry, fieldId, notes);
    i += 2 + 2 * count;
  }
  return entry;
}

/** The index's own entry of a term, from its packed postings; throws on anything `packPostings` does not write. */
export function unpackPostings(packed: unknown): Map<number, FieldIndex> {
  return fillEntry(new Map(), readPostings(packed));
}

/**
 * A term's entry whose maps are made the first time it is used: making the maps of every term was
 * most of a load, and most of filling a fresh index, and a query touches few terms. Its postings
 * wait as saved (`packed`), or as the notes added brought them (`pending`). It is the index's own
 * entry in every other way (the index reads and changes it only through these methods).
 */
export class PackedEntry extends Map<number, FieldIndex> {
  /** The postings as saved (checked), until the maps are made from them. */
  private packed: string | null;
  /** Postings added while no map was made, three numbers each: field id, note id, count. */
  private pending: number[] | null;

  /** An entry of saved postings, or with none (`undefined`) one that gathers those added to it. */
  constructor(packed?: unknown) {
    super();
    if (packed === undefined) {
      this.packed = null;
      this.pending = [];
    } else {
      checkPostings(packed);
      this.packed = packed as string;
      this.pending = null;
    }
  }

  /** Whether its maps are made yet. */
  get made(): boolean {
    return this.packed === null && this.pending === null;
  }

  /** The postings as saved (`packPostings`) while the maps are not made: a save writes them as they are. */
  get unmade(): string | null {
    return this.pending !== null ? packPending(this.pending) : this.packed;
  }

  /** Adds a note's count of the term in a field, as setting it in the field's map would; a note is added once a field. */
  add(fieldId: number, noteId: number, count: number): void {
    const pending = this.pending;
    // (A note out of that order has the maps made first, so a save never writes its postings out of order.)
    if (pending !== null && (pending.length === 0 || pending[pending.length - 2]! <= noteId)) pending.push(fieldId, noteId, count);
    else {
      const notes = this.get(fieldId);
      if (notes === undefined) this.set(fieldId, new Map([[noteId, count]]));
      else notes.set(noteId, count);
    }
  }

  private make(): void {
    const { packed, pending } = this;
    if (packed !== null) {
      this.packed = null;
      fillEntry(this, readNumbers(packed));
    } else if (pending !== null) {
      this.pending = null;
      for (let i = 0; i < pending.length; i += 3) {
        const fieldId = pending[i]!;
        let notes = super.get(fieldId);
        if (notes === undefined) mapSet.call(this, fieldId, (notes = new Map()));
        notes.set(pending[i + 1]!, pending[i + 2]!);
      }
    }
  }

  override get(fieldId: number) {
    this.make();
    return super.get(fieldId);
  }
  override has(fieldId: number) {
    this.make();
    return super.has(fieldId);
  }
  override set(fieldId: number, notes: FieldIndex) {
    this.make();
    return super.set(fieldId, notes);
  }
  override delete(fieldId: number) {
    this.make();
    return super.delete(fieldId);
  }
  override clear() {
    this.packed = null;
    this.pending = null;
    super.clear();
  }
  override forEach(each: (notes: FieldIndex, fieldId: number, map: Map<number, FieldIndex>) => void, self?: unknown) {
    this.make();
    super.forEach(each, self);
  }
  override entries() {
    this.make();
    return super.entries();
  }
  override keys() {
    this.make();
    return super.keys();
  }
  override values() {
    this.make();
    return super.values();
  }
  override [Symbol.iterator]() {
    return this.entries();
  }
}
// `size` is an accessor of Map's: it counts the fields once the maps are made.
const mapSize = Object.getOwnPropertyDescriptor(Map.prototype, 'size')!.get!;
Object.defineProperty(PackedEntry.prototype, 'size', {
  get(this: PackedEntry) {
    (this as unknown as { make(): void }).make();
    return mapSize.call(this);
  },
});

/** What the store knows of an indexed note. */
interface Kept {
  title: string;
  tagText: string;
  /**
   * The indexed body; missing for a note that came from a saved index and was not named since,
   * and for one indexed from the listing's bytes (see `whole`) until it is needed.
   */
  body?: string;
  /** The note's whole text as listed, decoded only when first asked for: its body is the one indexed. */
  whole?: () => string;
  /** The time of the file the body was read from, when it came from a file. */
  ms?: number;
  sum?: string;
}

/** The indexed body of a note, when known. */
function bodyOf(kept: Kept): string | undefined {
  if (kept.body === undefined && kept.whole) {
    kept.body = noteBody(kept.whole());
    kept.whole = undefined;
  }
  return kept.body;
}

export class SearchIndexStore {
  private index: MiniSearch<SearchDoc>;
  private add: AddCounted;
  private retitle: Retitle;
  private escaped = new EscapedBody();
  private docs = new Map<string, Kept>();
  // Notes from a saved index the page has not named yet.
  private unclaimed = new Set<string>();
  private changes = 0;

  constructor(saved?: SavedIndex) {
    if (!saved) {
      ({ index: this.index, add: this.add, retitle: this.retitle } = cacheTerms(new MiniSearch<SearchDoc>(OPTIONS)));
      return;
    }
    const index = MiniSearch.loadJS<SearchDoc>({ ...saved.index, index: [] }, OPTIONS);
    const tree = (index as unknown as { _index: { set(term: string, entry: unknown): void } })._index;
    for (const [term, packed] of saved.terms) {
      if (typeof term !== 'string') throw new Error('a term is not a text');
      tree.set(term, new PackedEntry(packed));
    }
    ({ index: this.index, add: this.add, retitle: this.retitle } = cacheTerms(index));
    for (const [rel, title, tagText, ms, sum] of saved.docs) {
      this.docs.set(rel, { title, tagText, ms: ms ?? undefined, sum });
      this.unclaimed.add(rel);
    }
  }

  /** A store started from what a previous run saved, or null when that cannot be used. */
  static fromSaved(data: unknown): SearchIndexStore | null {
    const saved = data as SavedIndex | null;
    if (!saved || saved.format !== FORMAT || !Array.isArray(saved.docs) || !saved.index || !Array.isArray(saved.terms)) return null;
    if (JSON.stringify(saved.probe) !== JSON.stringify(probe())) return null;
    try {
      const store = new SearchIndexStore(saved);
      // The index and its list of notes must be of one piece.
      if (store.index.documentCount !== store.docs.size || saved.docs.some(([rel]) => !store.index.has(rel))) return null;
      return store;
    } catch {
      return null;
    }
  }

  get size(): number {
    return this.docs.size;
  }

  /** Counts every change, so a save can tell whether there is anything new to write. */
  get revision(): number {
    return this.changes;
  }

  /** Whether taken-out notes left traces that must be swept before queries are answered. */
  get dirty(): boolean {
    return this.index.dirtCount > 0;
  }

  vacuum(): Promise<void> {
    return this.index.vacuum({ batchSize: Number.MAX_SAFE_INTEGER, batchWait: 0 });
  }

  apply({ upsert, remove }: IndexChanges): void {
    for (const rel of remove) this.take(rel);
    for (const doc of upsert) this.put(doc, doc.fileMs);
  }

  /** Adds or replaces a note; `ms` is the time of the file its body was read from. */
  put(doc: SearchDoc, ms?: number): void {
    const old = this.docs.get(doc.rel);
    this.unclaimed.delete(doc.rel);
    if (old && (old.body !== undefined ? old.body === doc.body : old.sum === textSum(doc.body))) {
      old.body = doc.body;
      old.whole = undefined;
      if (old.title !== doc.title || old.tagText !== doc.tagText) {
        this.retitle(doc.rel, old, doc);
        old.title = doc.title;
        old.tagText = doc.tagText;
        this.changes++;
      }
      // A file time learnt is worth saving: the next start then keeps the note by it, unread.
      if (old.ms !== ms) this.changes++;
      old.ms = ms;
      return;
    }
    this.take(doc.rel);
    // Keep only the indexed fields (a note record may carry more).
    const kept: SearchDoc = { rel: doc.rel, title: doc.title, body: doc.body, tagText: doc.tagText };
    this.index.add(kept);
    this.docs.set(doc.rel, { title: doc.title, tagText: doc.tagText, body: doc.body, ms });
    this.changes++;
  }

  /**
   * Adds or replaces a note from its whole text as the listing carries it (`listed`, escaped
   * UTF-8: see `EscapedBody`), not decoded unless needed later (`whole` decodes it). False, with
   * nothing done, when the bytes cannot be read so: the caller then puts the decoded text.
   */
  putListed(doc: Omit<SearchDoc, 'body'>, listed: Uint8Array, whole: () => string, ms?: number): boolean {
    const sum = this.escaped.count(listed);
    if (sum === null) return false;
    const old = this.docs.get(doc.rel);
    this.unclaimed.delete(doc.rel);
    if (old && old.title === doc.title && old.tagText === doc.tagText && (old.sum ??= textSum(bodyOf(old) ?? '')) === sum) {
      if (old.ms !== ms) this.changes++;
      old.ms = ms;
      return true;
    }
    this.take(doc.rel);
    this.add({ rel: doc.rel, title: doc.title, tagText: doc.tagText }, this.escaped.counter);
    this.docs.set(doc.rel, { title: doc.title, tagText: doc.tagText, whole, ms, sum });
    this.changes++;
    return true;
  }

  /** The whole document of a note sent with the body indexed last; null when no body is known for it. */
  withKeptBody(doc: RetitledDoc): SearchDoc | null {
    const kept = this.docs.get(doc.rel);
    const body = kept && bodyOf(kept);
    if (body === undefined) return null;
    const whole: SearchDoc = { rel: doc.rel, title: doc.title, tagText: doc.tagText, body };
    if (doc.fileMs !== undefined) whole.fileMs = doc.fileMs;
    return whole;
  }

  /** Whether the note a head names is indexed already, from the same file; it is then kept as it is. */
  holds(head: HeadDoc): boolean {
    const known = this.docs.get(head.rel);
    if (!known || known.ms === undefined || known.ms !== head.modifiedMs) return false;
    if (known.title !== head.title || known.tagText !== head.tagText) return false;
    this.unclaimed.delete(head.rel);
    return true;
  }

  /** Takes out every saved note the page has not named: it names all of its notes before calling this. */
  dropUnclaimed(): void {
    for (const rel of this.unclaimed) this.take(rel);
    this.unclaimed.clear();
  }

  search(query: string, limit?: number): string[] {
    return searchRels(this.index, query, limit);
  }

  /** The index as saved for the next start; only once swept. */
  toSaved(): SavedIndex {
    if (this.dirty) throw new Error('the search index is saved only once swept');
    const docs: SavedIndex['docs'] = [];
    for (const [rel, kept] of this.docs) {
      kept.sum ??= textSum(kept.body ?? '');
      docs.push([rel, kept.title, kept.tagText, kept.ms ?? null, kept.sum]);
    }
    // The library writes everything but the terms (seeing none), and each term is packed here:
    // one still as it was read is written as it is, without making its maps.
    const { index: _none, ...rest } = MiniSearch.prototype.toJSON.call(Object.assign(Object.create(this.index), { _index: [] }));
    const terms: SavedIndex['terms'] = [];
    for (const [term, entry] of (this.index as unknown as { _index: Iterable<[string, Map<number, FieldIndex>]> })._index) {
      const unmade = entry instanceof PackedEntry ? entry.unmade : null;
      terms.push([term, unmade ?? packPostings(written(entry))]);
    }
    return { format: FORMAT, probe: probe(), docs, index: { ...rest, index: [] }, terms };
  }

  private take(rel: string): void {
    const old = this.docs.get(rel);
    if (!old) return;
    const body = bodyOf(old);
    if (body !== undefined) this.index.remove({ rel, title: old.title, body, tagText: old.tagText });
    else this.index.discard(rel);
    this.docs.delete(rel);
    this.unclaimed.delete(rel);
    this.changes++;
  }
}
