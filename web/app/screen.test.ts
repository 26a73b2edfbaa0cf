import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseListed, parseNote, serializeNote, type Note, type NoteSource } from '../model';
import { listExcerpt } from '../model/text';
import { readFirstScreen, screenEntries, type ScreenEntries } from '../platform/listing';
import { nextTask } from '../platform/paint';
import { libraryStamp } from '../platform/stamp';
import { createController } from './controller';
import { FakeBridge } from './fakeBridge';
import { FIRST_CARDS, FIRST_SCREEN_FROM, START_FILTER, screenOrder, screenText } from './firstScreen';
import { shownNotes } from './select';
import { countLibrary } from './sidebar/derive';

const BUILD = 'test-build';

function file(title: string, fields: Partial<Note> = {}): string {
  return serializeNote({ title, status: 'active', tags: [], pinned: false, created: '2025-01-01T00:00:00', updated: '2025-01-01T00:00:00', body: `${title} body`, ...fields });
}

/** A library of `n` notes and a few of every kind: pinned, trashed, Arabic, tagged, a fence at the top, no front matter. */
function library(n: number): Record<string, string> {
  const files: Record<string, string> = {
    'inbox/pinned.md': file('Pinned', { pinned: true, tags: ['x'] }),
    '.trash/gone.md': file('Gone', { updated: '2030-01-01T00:00:00' }),
    'ملاحظات/عربي.md': file('ملاحظة', { tags: ['عربي', 'x'], updated: '2026-02-02T00:00:00', body: 'نص عربي' }),
    'inbox/fence.md': file('Fence', { updated: '2026-03-03T00:00:00', body: '```\n' + 'code\n'.repeat(400) + '```\nAfter.' }),
    'inbox/plain.md': '# No front matter\n\nplain text',
  };
  for (let i = 0; i < n; i++) {
    const day = String((i % 28) + 1).padStart(2, '0');
    files[`nb-${i % 7}/n-${i}.md`] = file(`Note ${i}`, { updated: `2025-${String((i % 12) + 1).padStart(2, '0')}-${day}T00:00:00`, tags: i % 3 ? ['t' + (i % 5)] : [], status: i % 4 ? 'active' : 'done' });
  }
  return files;
}

/** The notes as a listing gives them, in listing order, and the kept screen of them as the host answers it. */
function keptScreen(files: Record<string, string>, folders: string[]) {
  const notes = Object.entries(files).map(([rel, content], i) => parseNote(rel, content, 1_700_000_000_000 + i));
  const shown = shownNotes(notes, START_FILTER);
  const stamp = libraryStamp(notes.length, (i) => notes[i].rel, (i) => notes[i].modifiedMs, folders);
  const text = screenText(shown, screenOrder(notes, shown), countLibrary(notes), folders, stamp);
  return { notes, shown, stamp, answer: JSON.parse(`{"build":"${BUILD}","screen":${text}}`) as unknown };
}

describe('the first screen as kept and read back', () => {
  it('draws the cards, counts and order the library shows', () => {
    const files = library(120);
    const { notes, shown, answer } = keptScreen(files, ['inbox', 'nb-0', 'ملاحظات']);
    const screen = readFirstScreen(answer, BUILD)!;
    expect(screen).not.toBeNull();
    expect([screen.total, screen.order.length]).toEqual([shown.length, shown.length]);
    expect(Array.from(screen.order, (at) => notes[at])).toEqual(shown);
    const entries = screenEntries(screen);
    const cards = entries.cards.map((entry) => parseListed(entry as NoteSource));
    expect(cards).toHaveLength(FIRST_CARDS);
    // Each card as the list draws it: its fields and excerpt.
    const drawn = (note: Note) => ({ rel: note.rel, title: note.title, tags: note.tags, pinned: note.pinned, updated: note.updated, excerpt: listExcerpt(note) });
    expect(cards.map(drawn)).toEqual(shown.slice(0, FIRST_CARDS).map(drawn));
  });

  it('is read only from this build, and only when whole', () => {
    const { answer } = keptScreen(library(3), []);
    const kept = answer as { build: string; screen: Record<string, unknown> };
    expect(readFirstScreen(answer, 'other-build')).toBeNull();
    const spoilt = [
      null,
      { build: BUILD },
      { ...kept, screen: { ...kept.screen, order: [0] } },
      { ...kept, screen: { ...kept.screen, excerpts: [] } },
      { ...kept, screen: { ...kept.screen, total: -1 } },
      { ...kept, screen: { ...kept.screen, stamp: 7 } },
    ];
    for (const value of spoilt) expect(readFirstScreen(value, BUILD), JSON.stringify(value)?.slice(0, 80)).toBeNull();
  });
});

/** Lets tasks posted to message ports run (the steps of the page's longer work). */
async function settle(ms: number) {
  for (let i = 0; i < 40; i++) {
    await vi.advanceTimersByTimeAsync(ms / 40);
    await nextTask();
  }
}

describe('the controller with a first screen', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] }));
  afterEach(() => vi.useRealTimers());

  /** A bridge whose listing comes after its first screen, when `release` is called. */
  function screenBridge(files: Record<string, string>, screen: ScreenEntries) {
    const bridge = new FakeBridge(files);
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const listHeads = bridge.listHeads.bind(bridge);
    bridge.listHeads = async (onScreen?: (screen: ScreenEntries) => void) => {
      onScreen?.(screen);
      await held;
      const listing = await listHeads();
      screen.listed = true;
      return listing;
    };
    return { bridge, release };
  }

  it('draws the screen inert, then the listing behind it in the screen\'s order', async () => {
    const files = library(60);
    const bridge0 = new FakeBridge(files);
    const [entries, folders] = await bridge0.listHeads();
    const notes = entries.map((entry) => parseListed(entry));
    const { answer } = keptScreen(Object.fromEntries(notes.map((n) => [n.rel, files[n.rel]])), folders);
    // The stamp and order of the listing itself (the fake bridge's times).
    const shown = shownNotes(notes, START_FILTER);
    const stamp = libraryStamp(notes.length, (i) => notes[i].rel, (i) => notes[i].modifiedMs, folders);
    const text = screenText(shown, screenOrder(notes, shown), countLibrary(notes), folders, stamp);
    const screen = screenEntries(readFirstScreen(JSON.parse(`{"build":"${BUILD}","screen":${text}}`), BUILD)!);
    expect(answer).toBeTruthy();

    const { bridge, release } = screenBridge(files, screen);
    const controller = createController({ bridge, getSettings: () => ({ confirmDelete: true, devLogOnStart: false }), pageEvents: { attach: () => () => {} }, startBackup: () => {} });
    const stop = controller.getState().start();
    await vi.advanceTimersByTimeAsync(0);
    let app = controller.getState();
    expect([app.loaded, app.firstScreen?.total, app.notes.length, app.currentRel]).toEqual([false, shown.length, FIRST_CARDS, shown[0].rel]);
    const cards = app.firstScreen!.notes;
    release();
    await settle(10);
    app = controller.getState();
    expect([app.loaded, app.firstScreen, app.notes.length]).toEqual([true, null, notes.length]);
    expect(shownNotes(app.notes, START_FILTER).map((n) => n.rel)).toEqual(shown.map((n) => n.rel));
    // The open note is the listing's record of it, or the note read whole: not the screen's card.
    expect(app.current?.rel).toBe(shown[0].rel);
    expect(cards).not.toContain(app.current);
    expect(app.current?.partial).not.toBe(true);
    stop();
  });

  it('keeps the screen once the index answers, for libraries that need one, and not while an edit is unsaved', async () => {
    const writes: string[] = [];
    const start = async (n: number) => {
      const controller = createController({
        bridge: new FakeBridge(library(n)),
        getSettings: () => ({ confirmDelete: true, devLogOnStart: false }),
        pageEvents: { attach: () => () => {} },
        startBackup: () => {},
        writeFirstScreen: async (text) => void writes.push(text),
      });
      const stop = controller.getState().start();
      await vi.advanceTimersByTimeAsync(0);
      return { controller, stop };
    };
    const big = await start(FIRST_SCREEN_FROM);
    big.controller.setState({ searchReady: true });
    big.controller.setState({ pending: big.controller.getState().notes[0] });
    await settle(6000);
    expect(writes).toHaveLength(0);
    big.controller.setState({ pending: null });
    big.controller.setState({ notes: [...big.controller.getState().notes] });
    await settle(6000);
    expect(writes).toHaveLength(1);
    const [head, text] = [writes[0].slice(0, writes[0].indexOf('\n')), writes[0].slice(writes[0].indexOf('\n') + 1)];
    const { notes, folders } = big.controller.getState();
    expect(head).toBe(`${__TAVLO_BUILD__} ${libraryStamp(notes.length, (i) => notes[i].rel, (i) => notes[i].modifiedMs, folders)}`);
    expect(readFirstScreen(JSON.parse(`{"build":"${__TAVLO_BUILD__}","screen":${text}}`))?.total).toBe(FIRST_SCREEN_FROM + 4);
    big.stop();

    const small = await start(10);
    small.controller.setState({ searchReady: true });
    await settle(6000);
    expect(writes).toHaveLength(1);
    small.stop();
  });

  it('keeps the screen at once when the window closes after a change, once the edit is written', async () => {
    const writes: string[] = [];
    const bridge = new FakeBridge(library(FIRST_SCREEN_FROM));
    let close!: () => Promise<void>;
    const controller = createController({
      bridge,
      getSettings: () => ({ confirmDelete: true, devLogOnStart: false }),
      pageEvents: { attach: (handlers) => ((close = handlers.close), () => {}) },
      startBackup: () => {},
      writeFirstScreen: async (text) => void writes.push(text),
    });
    const stop = controller.getState().start();
    await settle(10);
    // Closed before the index answered: the library as listed is kept.
    await close();
    expect(writes).toHaveLength(1);
    // Nothing changed since: nothing more to keep.
    await close();
    expect(writes).toHaveLength(1);
    const { current } = controller.getState();
    expect(current?.partial).not.toBe(true);
    controller.getState().editCurrent({ title: 'Renamed at the last moment' });
    await close();
    expect(writes).toHaveLength(2);
    expect(bridge.files.get(current!.rel)).toContain('Renamed at the last moment');
    const { notes, folders } = controller.getState();
    expect(notes.find((n) => n.rel === current!.rel)?.title).toBe('Renamed at the last moment');
    expect(writes[1].slice(0, writes[1].indexOf('\n'))).toBe(`${__TAVLO_BUILD__} ${libraryStamp(notes.length, (i) => notes[i].rel, (i) => notes[i].modifiedMs, folders)}`);
    expect(writes[1]).toContain('Renamed at the last moment');
    stop();
  });
});
