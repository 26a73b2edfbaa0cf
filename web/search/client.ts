// The page's side of the search worker. It keeps the worker's index equal to
// the note list by sending only what changed (by rel and content), in small
// batches spread over several tasks, so neither typing nor the first paint
// waits for the index. Queries go out one at a time, each only after a whole
// pass over the list has been sent, so every answer is that of a complete list.
// Notes the page holds by their head go without a body: the worker finds it
// (and answers queries only once it has every body). A note whose title or tags
// alone changed goes without its body too: the worker has it from the last send.
import { toIndexDoc, type HeadDoc, type Indexable, type RetitledDoc, type SearchDoc } from './options';

/** One batch of changes as the page sends it: documents added or replaced (some by their head), and rels taken out. */
export interface SentChanges {
  upsert: readonly (SearchDoc | HeadDoc | RetitledDoc)[];
  remove: readonly string[];
}

/**
 * `complete`: with this batch the worker has been sent every note of the list (a whole pass);
 * one comes at the end of the first pass at least, so a worker that started from a saved
 * index can drop the notes no longer there.
 * `prepare`: the worker may read what it starts from (a saved index) before the first changes come.
 */
export type ToWorker =
  | { kind: 'changes'; id: number; changes: SentChanges; complete?: boolean }
  | { kind: 'query'; id: number; query: string }
  | { kind: 'prepare' };
/**
 * `settled`: every note sent up to that batch of changes has its body in the index.
 * `prepared`: the answer to `prepare`; `saved` when the index starts from a saved copy.
 */
export type FromWorker = { kind: 'hits'; id: number; rels: string[] } | { kind: 'settled'; upTo: number } | { kind: 'prepared'; saved: boolean };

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
  /**
   * The most documents one batch sends. Posting copies them on this thread after the
   * budget's loop (a few thousand heads took 30–90 ms), so the budget alone does not bound it.
   */
  batchDocs?: number;
  /** Told the start and end (scheduler time) of each batch's work on this thread. */
  onBatch?: (start: number, end: number) => void;
  /**
   * The time of the file a whole note's body is the text of, when it is (a note
   * as listed, not edited since): the index keeps it by that time, and a later
   * start that knows the note by its head alone need not read it again.
   */
  fileTimeOf?: (note: Indexable) => number | undefined;
}

export interface SearchClient {
  /** The list the index is to hold (trashed notes are left out by the caller). */
  sync(notes: readonly Indexable[]): void;
  /**
   * The best hits' rels for a query, against the newest list given to `sync`;
   * null when a newer query took its place before it was sent.
   */
  search(query: string): Promise<string[] | null>;
  /**
   * Lets the worker read what it starts from (its saved index) now, before the first
   * list is given; answers whether it starts from a saved index (false once closed).
   */
  prepare(): Promise<boolean>;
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
  pass: number;
}

const sameTags = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((tag, i) => tag === b[i]);

/** Whether the index holds a record's text already: the same whole body, or the same file known by its head. */
function sameText(a: Indexable, b: Indexable): boolean {
  if (a.partial || b.partial) return a.partial === b.partial && a.modifiedMs === b.modifiedMs;
  return a.body === b.body;
}

export function createSearchClient(port: SearchPort, options: SearchClientOptions = {}): SearchClient {
  const scheduler = options.scheduler ?? realScheduler;
  const budget = options.budgetMs ?? 6;
  const batchDocs = options.batchDocs ?? 1024;
  const sent = new Map<string, Sent>();
  let list: readonly Indexable[] | null = null;
  // The list the index last caught up with, while what was sent is exactly that list.
  let caughtUp: readonly Indexable[] | null = null;
  let cursor = 0;
  let pass = 0;
  // Notes sent whose record this pass has seen (each counted once).
  let seenThisPass = 0;
  let changed = false;
  let scheduled = false;
  let passing = false;
  let ready = false;
  let closed = false;
  // Whether a batch ending a whole pass has gone out yet.
  let wholePassSent = false;

  // Batches of changes by number; the last one that held a head, and the last the worker settled.
  let changesId = 0;
  let headsUpTo = 0;
  let settledUpTo = 0;
  const settling = () => headsUpTo > settledUpTo;

  let nextId = 0;
  let inFlight: { id: number; resolve: (rels: string[] | null) => void } | null = null;
  let waiting: { query: string; resolve: (rels: string[] | null) => void } | null = null;

  // Who asked the worker to prepare, answered in order.
  const preparing: ((saved: boolean) => void)[] = [];

  port.listen((message) => {
    if (message.kind === 'prepared') {
      preparing.shift()?.(message.saved);
      return;
    }
    if (message.kind === 'settled') {
      settledUpTo = Math.max(settledUpTo, message.upTo);
      if (!passing && !settling()) synced();
      return;
    }
    if (inFlight?.id !== message.id) return;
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
  function visit(note: Indexable, upsert: (SearchDoc | HeadDoc | RetitledDoc)[]) {
    const known = sent.get(note.rel);
    if (known?.pass !== pass) seenThisPass++;
    if (known && known.record === note) {
      known.pass = pass;
    } else if (known && known.record.title === note.title && sameTags(known.record.tags, note.tags) && sameText(known.record, note)) {
      // A new record of an unchanged note (a reload): nothing to send.
      known.record = note;
      known.pass = pass;
    } else {
      // When only the title or tags changed, the worker holds the body sent last (a whole record is always sent whole).
      const keptBody = known !== undefined && !known.record.partial && !note.partial && known.record.body === note.body;
      sent.set(note.rel, { record: note, pass });
      upsert.push(toIndexDoc(note, options.fileTimeOf, keptBody));
    }
  }

  function synced() {
    const first = !ready;
    ready = true;
    if (changed || first) {
      changed = false;
      options.onSynced?.();
    }
    sendWaiting();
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
    const upsert: (SearchDoc | HeadDoc | RetitledDoc)[] = [];
    const notes = list;
    // The same notes, a few of them changed: only those are looked at, not the whole list.
    const places = cursor === 0 ? fewChanges(notes) : null;
    if (places) {
      for (const i of places) visit(notes[i], upsert);
      cursor = notes.length;
    } else {
      caughtUp = null;
    }
    while (cursor < notes.length && upsert.length < batchDocs) {
      visit(notes[cursor++], upsert);
      if ((cursor & 63) === 0 && scheduler.now() - started > budget) break;
    }
    const remove: string[] = [];
    // Notes sent before and not in this pass are gone. Most passes lose none: then every note
    // sent was seen, and the sweep (a walk over 50,000 notes, in one task) is not needed.
    if (cursor >= notes.length && !places && seenThisPass !== sent.size) {
      sent.forEach((known, rel) => {
        if (known.pass !== pass) remove.push(rel);
      });
      for (const rel of remove) sent.delete(rel);
    }
    const complete = cursor >= notes.length && !places;
    if (upsert.length > 0 || remove.length > 0 || (complete && !wholePassSent)) {
      if (upsert.length > 0 || remove.length > 0) changed = true;
      changesId++;
      if (upsert.some((doc) => doc.body === undefined && !('keptBody' in doc))) headsUpTo = changesId;
      port.post({ kind: 'changes', id: changesId, changes: { upsert, remove }, ...(complete ? { complete } : {}) });
      if (complete) wholePassSent = true;
    }
    options.onBatch?.(started, scheduler.now());
    if (cursor < notes.length) {
      schedule();
      return;
    }
    passing = false;
    caughtUp = notes;
    // With heads still waiting for their bodies, the index has not caught up yet.
    if (!settling()) synced();
  }

  return {
    sync(notes) {
      if (closed) return;
      list = notes;
      cursor = 0;
      pass++;
      seenThisPass = 0;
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

    prepare() {
      if (closed) return Promise.resolve(false);
      return new Promise((resolve) => {
        preparing.push(resolve);
        port.post({ kind: 'prepare' });
      });
    },

    get ready() {
      return ready;
    },

    close() {
      closed = true;
      for (const resolve of preparing.splice(0)) resolve(false);
      waiting?.resolve(null);
      inFlight?.resolve(null);
      waiting = inFlight = null;
      port.close();
    },
  };
}
