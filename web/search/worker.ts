// What the search worker does with each message: apply changes to its index,
// answer queries. Kept apart from the worker's entry so tests can run it in process.
//
// The page holds most notes by their head only, so it sends those without a
// body; the worker finds the body itself. It reads the whole library once, in
// the background (the page never holds every text), and takes each body from
// there when the file is the one the page listed; any other it reads on its
// own. Queries wait until every note sent has its body, so each answer is that
// of the whole list.
//
// It starts from the index the previous run saved when there is one: a note
// whose file has not changed since is then neither read nor indexed again.
// The index is saved again once settled, a while after the last change.
import { noteBody } from '../model/note';
import { asciiJson } from '../platform/ipc';
import type { FromWorker, ToWorker } from './client';
import type { HeadDoc, SearchDoc } from './options';
import { SearchIndexStore } from './store';

/** Where the worker reads whole texts. */
export interface BodySource {
  /**
   * Every note's whole text, handed to `each` as the listing streams in; with the text's bytes as
   * the listing carries them (`listed`, see `EscapedBody`) when it has them, so it need not be decoded.
   */
  listAll(each: (rel: string, modifiedMs: number, text: () => string, listed?: Uint8Array) => void): Promise<void>;
  /** One note's whole text, or null when it cannot be read. */
  readNote(rel: string): Promise<{ content: string; modified_ms: number } | null>;
  /** Where the index is kept between runs (see the store's `SavedIndex`). */
  saved?: {
    read(): Promise<unknown>;
    write(text: string): Promise<void>;
  };
}

/** A text from the worker's own listing. */
interface Listed {
  ms: number;
  text: () => string;
  bytes?: Uint8Array;
}

export interface IndexHostOptions {
  /** How long the index must have been settled and unchanged before it is saved, in ms. */
  saveAfterMs?: number;
  /** The least time between two saves, in ms: a save of a large index takes a while. */
  saveEveryMs?: number;
}

/** How many single reads may be under way at once. */
const READS_AT_ONCE = 4;
/** Up to how many changed notes a worker started from a saved index reads one by one before it reads the whole library. */
const ONE_BY_ONE = 500;

export function indexHost(
  reply: (message: FromWorker) => void,
  source?: BodySource,
  { saveAfterMs = 3000, saveEveryMs = 5 * 60_000 }: IndexHostOptions = {},
): (message: ToWorker) => void {
  let store = new SearchIndexStore();
  // Messages that came while the saved index was being read, handled once it is in.
  let held: ToWorker[] | null = source?.saved ? [] : null;
  let readingSaved = false;
  let startedFromSaved = false;
  let sweeping = false;
  let savedRevision = 0;
  let lastSave = -Infinity;
  let saveTimer: ReturnType<typeof setTimeout> | undefined;
  // Notes sent without a body, by rel, until their body is found.
  const parked = new Map<string, HeadDoc>();
  // Texts from the worker's own listing, not yet taken.
  const listed = new Map<string, Listed>();
  let listing: 'idle' | 'running' | 'done' = 'idle';
  const toRead: HeadDoc[] = [];
  let reading = 0;
  let queries: Extract<ToWorker, { kind: 'query' }>[] = [];
  let lastChanges = 0;
  // A note without a body came since the page was last told all were settled.
  let owed = false;

  const withBody = (doc: HeadDoc, text: string): SearchDoc => ({ rel: doc.rel, title: doc.title, tagText: doc.tagText, body: noteBody(text) });

  function settleIfDone() {
    if (held || parked.size > 0) return;
    if (store.dirty) {
      if (!sweeping) {
        sweeping = true;
        void store.vacuum().finally(() => {
          sweeping = false;
          settleIfDone();
        });
      }
      return;
    }
    if (sweeping) return;
    for (const query of queries) reply({ kind: 'hits', id: query.id, rels: store.search(query.query) });
    queries = [];
    if (owed) {
      owed = false;
      reply({ kind: 'settled', upTo: lastChanges });
    }
    scheduleSave();
  }

  // Saved a while after the last change, when nothing is waiting; never more often than `saveEveryMs`.
  function scheduleSave() {
    if (!source?.saved || store.revision === savedRevision) return;
    clearTimeout(saveTimer);
    const wait = Math.max(saveAfterMs, lastSave + saveEveryMs - Date.now());
    saveTimer = setTimeout(save, wait);
  }

  function save() {
    if (held || parked.size > 0 || sweeping || store.dirty || store.revision === savedRevision) return;
    const revision = store.revision;
    let text: string;
    try {
      text = asciiJson(store.toSaved());
    } catch {
      return;
    }
    savedRevision = revision;
    lastSave = Date.now();
    // A save that fails costs only the next start's time.
    void source?.saved?.write(text).catch(() => {});
  }

  function resolve(doc: HeadDoc, text: string, ms: number | undefined) {
    if (parked.get(doc.rel) !== doc) return;
    parked.delete(doc.rel);
    store.put(withBody(doc, text), ms);
  }

  // A note's text from the listing: counted from its bytes when it has them, else decoded.
  function putListed(doc: HeadDoc, { ms, text, bytes }: Listed) {
    const fields = { rel: doc.rel, title: doc.title, tagText: doc.tagText };
    if (!bytes || !store.putListed(fields, bytes, text, ms)) store.put(withBody(doc, text()), ms);
  }

  function readNext() {
    while (reading < READS_AT_ONCE && toRead.length > 0) {
      const doc = toRead.shift()!;
      if (parked.get(doc.rel) !== doc) continue;
      reading++;
      void (source?.readNote(doc.rel) ?? Promise.resolve(null)).then(
        (note) => done(doc, note?.content ?? '', note?.modified_ms),
        () => done(doc, '', undefined),
      );
    }
  }

  // A note that cannot be read is indexed by its title and tags: the next listing drops it if it is gone.
  function done(doc: HeadDoc, text: string, ms: number | undefined) {
    reading--;
    resolve(doc, text, ms);
    readNext();
    settleIfDone();
  }

  function startListing() {
    if (listing !== 'idle') return;
    listing = 'running';
    const finished = () => {
      listing = 'done';
      // What the listing did not settle (written since, or not in it) is read one by one.
      for (const doc of parked.values()) toRead.push(doc);
      readNext();
      settleIfDone();
    };
    if (!source) {
      // Nowhere to read from: each is indexed by its title and tags.
      queueMicrotask(finished);
      return;
    }
    source
      .listAll((rel, ms, text, bytes) => {
        const doc = parked.get(rel);
        if (doc && doc.modifiedMs === ms) {
          parked.delete(rel);
          putListed(doc, { ms, text, bytes });
        } else if (!doc) listed.set(rel, { ms, text, bytes });
      })
      .then(finished, finished);
  }

  function park(doc: HeadDoc) {
    owed = true;
    if (store.holds(doc)) return;
    const known = listed.get(doc.rel);
    if (known) {
      listed.delete(doc.rel);
      if (known.ms === doc.modifiedMs) {
        putListed(doc, known);
        return;
      }
    }
    parked.set(doc.rel, doc);
    // From a saved index only the notes changed since are missing: a few are read one by one, not the whole library.
    if (listing === 'done' || (startedFromSaved && listing === 'idle' && parked.size <= ONE_BY_ONE)) {
      toRead.push(doc);
      readNext();
    } else {
      startListing();
    }
  }

  function handle(message: ToWorker) {
    if (message.kind === 'changes') {
      lastChanges = message.id;
      const { upsert, remove } = message.changes;
      for (const rel of remove) parked.delete(rel);
      const whole: SearchDoc[] = [];
      for (const doc of upsert) {
        parked.delete(doc.rel);
        if ('keptBody' in doc) {
          // The page sends one only after the whole note: should the body still be missing, the file's is read.
          const kept = store.withKeptBody(doc);
          if (kept) whole.push(kept);
          else park({ rel: doc.rel, title: doc.title, tagText: doc.tagText, modifiedMs: doc.fileMs ?? -1 });
        } else if (doc.body === undefined) park(doc);
        else whole.push(doc);
      }
      store.apply({ upsert: whole, remove });
      // The page has named every note it holds: a saved one it did not name is gone.
      if (message.complete) store.dropUnclaimed();
      settleIfDone();
    } else if (message.kind === 'query') {
      queries.push(message);
      settleIfDone();
    }
  }

  // Who asked to prepare, told once the saved index has been read (or found unusable).
  const preparing: (() => void)[] = [];

  // Read when the page first asks for it or sends its notes (after its first paint), so a large index does not compete with that.
  function readSaved(saved: NonNullable<BodySource['saved']>) {
    if (readingSaved) return;
    readingSaved = true;
    const begin = (from: SearchIndexStore | null) => {
      if (from) {
        store = from;
        startedFromSaved = true;
      }
      const waiting = held ?? [];
      held = null;
      for (const tell of preparing.splice(0)) tell();
      for (const message of waiting) handle(message);
      settleIfDone();
    };
    saved.read().then(
      (data) => begin(SearchIndexStore.fromSaved(data)),
      () => begin(null),
    );
  }

  return (message) => {
    if (message.kind === 'prepare') {
      const tell = () => reply({ kind: 'prepared', saved: startedFromSaved });
      if (!held) return tell();
      preparing.push(tell);
      if (source?.saved) readSaved(source.saved);
      return;
    }
    if (!held) return handle(message);
    held.push(message);
    if (source?.saved) readSaved(source.saved);
  };
}
