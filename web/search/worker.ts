// What the search worker does with each message: apply changes to its index,
// answer queries. Kept apart from the worker's entry so tests can run it in process.
//
// The page holds most notes by their head only, so it sends those without a
// body; the worker finds the body itself. It reads the whole library once, in
// the background (the page never holds every text), and takes each body from
// there when the file is the one the page listed; any other it reads on its
// own. Queries wait until every note sent has its body, so each answer is that
// of the whole list.
import { noteBody } from '../model/note';
import type { FromWorker, ToWorker } from './client';
import type { HeadDoc, SearchDoc } from './options';
import { SearchIndexStore } from './store';

/** Where the worker reads whole texts. */
export interface BodySource {
  /** Every note's whole text, handed to `each` as the listing streams in. */
  listAll(each: (rel: string, modifiedMs: number, text: () => string) => void): Promise<void>;
  /** One note's whole text, or null when it cannot be read. */
  readNote(rel: string): Promise<{ content: string; modified_ms: number } | null>;
}

/** How many single reads may be under way at once. */
const READS_AT_ONCE = 4;

export function indexHost(reply: (message: FromWorker) => void, source?: BodySource): (message: ToWorker) => void {
  const store = new SearchIndexStore();
  // Notes sent without a body, by rel, until their body is found.
  const parked = new Map<string, HeadDoc>();
  // Texts from the worker's own listing, not yet taken.
  const listed = new Map<string, { ms: number; text: () => string }>();
  let listing: 'idle' | 'running' | 'done' = 'idle';
  const toRead: HeadDoc[] = [];
  let reading = 0;
  let queries: Extract<ToWorker, { kind: 'query' }>[] = [];
  let lastChanges = 0;
  // A note without a body came since the page was last told all were settled.
  let owed = false;

  const withBody = (doc: HeadDoc, text: string): SearchDoc => ({ rel: doc.rel, title: doc.title, tagText: doc.tagText, body: noteBody(text) });

  function settleIfDone() {
    if (parked.size > 0) return;
    for (const query of queries) reply({ kind: 'hits', id: query.id, rels: store.search(query.query) });
    queries = [];
    if (owed) {
      owed = false;
      reply({ kind: 'settled', upTo: lastChanges });
    }
  }

  function resolve(doc: HeadDoc, text: string) {
    if (parked.get(doc.rel) !== doc) return;
    parked.delete(doc.rel);
    store.apply({ upsert: [withBody(doc, text)], remove: [] });
  }

  function readNext() {
    while (reading < READS_AT_ONCE && toRead.length > 0) {
      const doc = toRead.shift()!;
      if (parked.get(doc.rel) !== doc) continue;
      reading++;
      void (source?.readNote(doc.rel) ?? Promise.resolve(null)).then(
        (note) => done(doc, note?.content ?? ''),
        () => done(doc, ''),
      );
    }
  }

  // A note that cannot be read is indexed by its title and tags: the next listing drops it if it is gone.
  function done(doc: HeadDoc, text: string) {
    reading--;
    resolve(doc, text);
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
      .listAll((rel, ms, text) => {
        const doc = parked.get(rel);
        if (doc && doc.modifiedMs === ms) resolve(doc, text());
        else if (!doc) listed.set(rel, { ms, text });
      })
      .then(finished, finished);
  }

  function park(doc: HeadDoc) {
    owed = true;
    const known = listed.get(doc.rel);
    if (known) {
      listed.delete(doc.rel);
      if (known.ms === doc.modifiedMs) {
        store.apply({ upsert: [withBody(doc, known.text())], remove: [] });
        return;
      }
    }
    parked.set(doc.rel, doc);
    if (listing === 'done') {
      toRead.push(doc);
      readNext();
    } else {
      startListing();
    }
  }

  return (message) => {
    if (message.kind === 'changes') {
      lastChanges = message.id;
      const { upsert, remove } = message.changes;
      for (const rel of remove) parked.delete(rel);
      const whole: SearchDoc[] = [];
      for (const doc of upsert) {
        parked.delete(doc.rel);
        if (doc.body === undefined) park(doc);
        else whole.push(doc);
      }
      store.apply({ upsert: whole, remove });
      settleIfDone();
    } else if (message.kind === 'query') {
      queries.push(message);
      settleIfDone();
    }
  };
}
