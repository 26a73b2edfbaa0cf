// The page's side of the search worker. It keeps the worker's index equal to
// the note list by sending only what changed (by rel and content), in small
// batches spread over several tasks, so neither typing nor the first paint
// waits for the index. Queries go out one at a time, each only after a whole
// pass over the list has been sent, so every answer is that of a complete list.
import { toSearchDoc, type Indexable, type SearchDoc } from './options';
import type { IndexChanges } from './store';

export type ToWorker = { kind: 'changes'; changes: IndexChanges } | { kind: 'query'; id: number; query: string };
export type FromWorker = { kind: 'hits'; id: number; rels: string[] };

/** A channel to the index: the worker, or the same code in process (tests). */
export interface SearchPort {
  post(message: ToWorker): void;
  listen(receive: (message: FromWorker) => void): void;
  close(): void;
}

export interface Scheduler {
  later(run: () => void): void;
  now(): number;
}

export interface SearchClientOptions {
  /** Called after every pass that brought the index up to date with the list it was given. */
  onSynced?: () => void;
  scheduler?: Scheduler;
  /** Main-thread time one batch may take, in ms. */
  budgetMs?: number;
  /** Told the start and end (scheduler time) of each batch's work on this thread. */
  onBatch?: (start: number, end: number) => void;
}

export interface SearchClient {
  /** The list the index is to hold (trashed notes are left out by the caller). */
  sync(notes: readonly Indexable[]): void;
  /**
   * The best hits' rels for a query, against the newest list given to `sync`;
   * null when a newer query took its place before it was sent.
   */
  search(query: string): Promise<string[] | null>;
  /** Whether the index has held a whole list yet. */
  readonly ready: boolean;
  close(): void;
}

const realScheduler: Scheduler = {
  later: (run) => void globalThis.setTimeout(run, 0),
  now: () => globalThis.performance?.now() ?? Date.now(),
};

interface Sent {
  record: Indexable;
  doc: SearchDoc;
  pass: number;
}

const sameTags = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((tag, i) => tag === b[i]);

export function createSearchClient(port: SearchPort, options: SearchClientOptions = {}): SearchClient {
  const scheduler = options.scheduler ?? realScheduler;
  const budget = options.budgetMs ?? 6;
  const sent = new Map<string, Sent>();
  let list: readonly Indexable[] | null = null;
  // The list the index last caught up with, while what was sent is exactly that list.
  let caughtUp: readonly Indexable[] | null = null;
  let cursor = 0;
  let pass = 0;
  let changed = false;
  let scheduled = false;
  let passing = false;
  let ready = false;
  let closed = false;

  let nextId = 0;
  let inFlight: { id: number; resolve: (rels: string[] | null) => void } | null = null;
  let waiting: { query: string; resolve: (rels: string[] | null) => void } | null = null;

  port.listen((message) => {
    if (message.kind !== 'hits' || inFlight?.id !== message.id) return;
    inFlight.resolve(message.rels);
    inFlight = null;
    sendWaiting();
  });

  function sendWaiting() {
    if (closed || passing || inFlight || !waiting || !ready) return;
    const { query, resolve } = waiting;
    waiting = null;
    inFlight = { id: ++nextId, resolve };
    port.post({ kind: 'query', id: nextId, query });
  }

  function schedule() {
    if (scheduled || closed) return;
    scheduled = true;
    scheduler.later(step);
  }

  // The note's record is the one sent, or sent again when its indexed text changed.
  function visit(note: Indexable, upsert: SearchDoc[]) {
    const known = sent.get(note.rel);
    if (known && known.record === note) {
      known.pass = pass;
    } else if (known && known.record.title === note.title && sameTags(known.record.tags, note.tags) && known.record.body === note.body) {
      // A new record of an unchanged note (a reload): nothing to send.
      known.record = note;
      known.pass = pass;
    } else {
      const doc = toSearchDoc(note);
      sent.set(note.rel, { record: note, doc, pass });
      upsert.push(doc);
    }
  }

  /**
   * Where `notes` differs from the list caught up with only by new records at a
   * few places, each of the same note (a keystroke, a tag): those places; else null.
   */
  function fewChanges(notes: readonly Indexable[]): number[] | null {
    const before = caughtUp;
    if (before === null || before.length !== notes.length) return null;
    const places: number[] = [];
    for (let i = 0; i < notes.length; i++) {
      if (notes[i] === before[i]) continue;
      if (notes[i].rel !== before[i].rel || places.length === 64) return null;
      places.push(i);
    }
    return places;
  }

  // One batch: walk the list from the cursor until the time budget is spent.
  function step() {
    scheduled = false;
    if (closed || list === null) return;
    const started = scheduler.now();
    const upsert: SearchDoc[] = [];
    const notes = list;
    // The same notes, a few of them changed: only those are looked at, not the whole list.
    const places = cursor === 0 ? fewChanges(notes) : null;
    if (places) {
      for (const i of places) visit(notes[i], upsert);
      cursor = notes.length;
    } else {
      caughtUp = null;
    }
    while (cursor < notes.length) {
      visit(notes[cursor++], upsert);
      if ((cursor & 63) === 0 && scheduler.now() - started > budget) break;
    }
    const remove: string[] = [];
    if (cursor >= notes.length && !places) {
      for (const [rel, known] of sent) {
        if (known.pass !== pass) {
          sent.delete(rel);
          remove.push(rel);
        }
      }
    }
    if (upsert.length > 0 || remove.length > 0) {
      changed = true;
      port.post({ kind: 'changes', changes: { upsert, remove } });
    }
    options.onBatch?.(started, scheduler.now());
    if (cursor < notes.length) {
      schedule();
      return;
    }
    passing = false;
    caughtUp = notes;
    const first = !ready;
    ready = true;
    if (changed || first) {
      changed = false;
      options.onSynced?.();
    }
    sendWaiting();
  }

  return {
    sync(notes) {
      if (closed) return;
      list = notes;
      cursor = 0;
      pass++;
      passing = true;
      schedule();
    },

    search(query) {
      if (closed) return Promise.resolve(null);
      waiting?.resolve(null);
      return new Promise((resolve) => {
        waiting = { query, resolve };
        sendWaiting();
      });
    },

    get ready() {
      return ready;
    },

    close() {
      closed = true;
      waiting?.resolve(null);
      inFlight?.resolve(null);
      waiting = inFlight = null;
      port.close();
    },
  };
}
