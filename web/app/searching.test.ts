import { afterEach, describe, expect, it, vi } from 'vitest';
import { parseNote, type Note } from '../model';
import type { SearchPort } from '../search';
import type { ToWorker } from '../search/client';
import { OPEN_NOTE_WAIT_MS, searchSlice } from './searching';

interface Page {
  notes: Note[];
  loaded: boolean;
  current: Note | null;
  editorPlaced: boolean;
  searchVersion: number;
  searchReady: boolean;
}

/** A page keeping its index over a port that records what it is sent, and answers `prepare` with `saved`. */
function page(initial: Partial<Page>, saved = false) {
  let state: Page = { notes: [], loaded: true, current: null, editorPlaced: false, searchVersion: 0, searchReady: false, ...initial };
  const listeners = new Set<(state: Page, previous: Page) => void>();
  const posted: ToWorker['kind'][] = [];
  let receive: Parameters<SearchPort['listen']>[0] = () => {};
  const port: SearchPort = {
    post: (message) => {
      posted.push(message.kind);
      if (message.kind === 'prepare') queueMicrotask(() => receive({ kind: 'prepared', saved }));
    },
    listen: (listener) => void (receive = listener),
    close: () => {},
  };
  const slice = searchSlice({
    get: () => state,
    set: (patch) => void (state = { ...state, ...patch }),
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    connect: () => port,
  });
  const set = (patch: Partial<Page>) => {
    const previous = state;
    state = { ...state, ...patch };
    for (const listener of listeners) listener(state, previous);
  };
  // What the worker was told, in order, each kind once.
  const told = () => [...new Set(posted)];
  return { set, told, stop: slice.keepSearchIndex() };
}

const note = parseNote('inbox/a.md', '---\ntitle: A\n---\n\nWhole body.\n', 1);
const head: Note = { ...note, partial: true };

describe('the index of a page that has just drawn its first screen', () => {
  afterEach(() => vi.useRealTimers());

  it('without a saved copy, gets the notes once the open note is whole and its editor placed', async () => {
    vi.useFakeTimers();
    const { set, told, stop } = page({ notes: [head], current: head });
    await vi.advanceTimersByTimeAsync(50);
    expect(told()).toEqual(['prepare']);
    set({ notes: [note], current: note });
    await vi.advanceTimersByTimeAsync(50);
    expect(told()).toEqual(['prepare']);
    set({ editorPlaced: true });
    await vi.advanceTimersByTimeAsync(50);
    expect(told()).toEqual(['prepare', 'changes']);
    stop();
  });

  it('gets them at once from a saved copy, or with no note open; after a while when no editor comes', async () => {
    vi.useFakeTimers();
    const saved = page({ notes: [head], current: head }, true);
    await vi.advanceTimersByTimeAsync(1);
    expect(saved.told()).toEqual(['prepare', 'changes']);
    saved.stop();

    const none = page({ notes: [note] });
    await vi.advanceTimersByTimeAsync(1);
    expect(none.told()).toEqual(['prepare', 'changes']);
    none.stop();

    const preview = page({ notes: [note], current: note });
    await vi.advanceTimersByTimeAsync(OPEN_NOTE_WAIT_MS - 10);
    expect(preview.told()).toEqual(['prepare']);
    await vi.advanceTimersByTimeAsync(20);
    expect(preview.told()).toEqual(['prepare', 'changes']);
    preview.stop();
  });
});
