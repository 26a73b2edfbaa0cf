// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { createSettingsStore, type KeyValueStorage } from '../../settings';
import { placeMenu } from '../menu';
import { tagFromDraft, tagsWithDraft } from './header';
import { allowsNativeMenu, isReloadKey, matchShortcut, type ShortcutAction } from './shortcuts';
import { createSplashTimer, SPLASH_FADE_MS, SPLASH_MAX_MS, SPLASH_MIN_MS } from './splash';
import { createWorkspace, MODE_KEY } from './store';

function memoryStorage(initial: Record<string, string> = {}): KeyValueStorage & { data: Record<string, string> } {
  const data = { ...initial };
  return {
    data,
    getItem: (key) => (key in data ? data[key] : null),
    setItem: (key, value) => {
      data[key] = value;
    },
  };
}

describe('keyboard shortcuts', () => {
  const key = (k: string, mods: { shift?: boolean; meta?: boolean; ctrl?: boolean; code?: string } = {}) => ({
    key: k,
    code: mods.code ?? '',
    ctrlKey: mods.ctrl ?? !mods.meta,
    metaKey: mods.meta ?? false,
    shiftKey: mods.shift ?? false,
  });
  const anywhere = { fromEditor: false, canFind: true };
  const cases: Array<[string, ReturnType<typeof key>, ShortcutAction | null, typeof anywhere?]> = [
    ['Ctrl+K', key('k'), 'palette'],
    ['Meta+K', key('k', { meta: true }), 'palette'],
    ['Ctrl+Shift+K', key('K', { shift: true }), 'palette'],
    ['Ctrl+N', key('n'), 'newNote'],
    ['Ctrl+Shift+N does nothing', key('N', { shift: true }), null],
    ['Ctrl+\\', key('\\'), 'cycleMode'],
    ['Ctrl+Shift+\\ reports "|"', key('|', { shift: true, code: 'Backslash' }), 'cycleMode'],
    ['Ctrl+S', key('s'), 'save'],
    ['Ctrl+Shift+S saves too', key('S', { shift: true }), 'save'],
    ['Ctrl+L without Shift', key('l'), null],
    ['Ctrl+Shift+L', key('L', { shift: true }), 'toggleTheme'],
    ['Ctrl+D without Shift', key('d'), null],
    ['Ctrl+Shift+D', key('D', { shift: true }), 'devLog'],
    ['Ctrl+,', key(','), 'settings'],
    ['Ctrl+F outside the editor', key('f'), 'find'],
    ['Ctrl+H outside the editor', key('h'), 'find'],
    ['Ctrl+F inside the editor is the editor’s', key('f'), null, { fromEditor: true, canFind: true }],
    ['Ctrl+F without an editor', key('f'), null, { fromEditor: false, canFind: false }],
    ['plain K', { ...key('k'), ctrlKey: false }, null],
    ['Ctrl+R is no shortcut', key('r'), null],
  ];
  it.each(cases)('%s', (_name, event, expected, context = anywhere) => {
    expect(matchShortcut(event, context)).toBe(expected);
  });

  it('keeps reload keys and the native menu away except in text fields', () => {
    expect([isReloadKey({ key: 'F5', ctrlKey: false, metaKey: false }), isReloadKey({ key: 'R', ctrlKey: true, metaKey: false }), isReloadKey({ key: 'r', ctrlKey: false, metaKey: false })]).toEqual([true, true, false]);
    document.body.innerHTML =
      '<input id="i"><textarea id="t"></textarea><div class="cm-editor"><p id="e">x</p></div><div contenteditable="true"><b id="c">x</b></div><div id="d"><button id="b">x</button></div>';
    const where = (id: string) => allowsNativeMenu(document.getElementById(id));
    expect(['i', 't', 'e', 'c', 'd', 'b'].map(where)).toEqual([true, true, true, true, false, false]);
    expect(allowsNativeMenu(null)).toBe(false);
  });
});

describe('tag field', () => {
  it.each([
    ['#design notes', 'design-notes'],
    ['  spaced\t out  words ', 'spaced-out-words'],
    ['##double', '#double'],
    ['# idea', 'idea'],
    ['', ''],
    ['   ', ''],
    ['#', ''],
    ['وسم عربي', 'وسم-عربي'],
  ])('%j becomes %j', (draft, tag) => {
    expect(tagFromDraft(draft)).toBe(tag);
  });

  it('adds a new tag at the end and nothing for an empty or existing one', () => {
    expect(tagsWithDraft(['a'], '#b c')).toEqual(['a', 'b-c']);
    expect(tagsWithDraft(['a'], ' #a ')).toBeNull();
    expect(tagsWithDraft(['a'], '')).toBeNull();
  });
});

describe('launch screen timing', () => {
  function setup(held = () => false) {
    vi.useFakeTimers();
    const events: string[] = [];
    const timer = createSplashTimer({
      timers: { setTimeout: (run, ms) => setTimeout(run, ms), clearTimeout: (h) => clearTimeout(h as number) },
      leave: () => events.push(`leave@${Date.now()}`),
      gone: () => events.push(`gone@${Date.now()}`),
      held,
    });
    return { timer, events };
  }

  it('stays its minimum time with a fast load, then leaves and is gone after the fade', () => {
    vi.setSystemTime(0);
    const { timer, events } = setup();
    timer.loaded();
    vi.advanceTimersByTime(SPLASH_MIN_MS - 1);
    expect(events).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(events).toEqual([`leave@${SPLASH_MIN_MS}`]);
    vi.advanceTimersByTime(SPLASH_MAX_MS);
    expect(events).toEqual([`leave@${SPLASH_MIN_MS}`, `gone@${SPLASH_MIN_MS + SPLASH_FADE_MS}`]);
    vi.useRealTimers();
  });

  it('leaves as soon as a slow load ends, or at the bound when it never does', () => {
    vi.setSystemTime(0);
    const slow = setup();
    vi.advanceTimersByTime(1500);
    slow.timer.loaded();
    expect(slow.events).toEqual(['leave@1500']);
    slow.timer.dispose();

    vi.setSystemTime(0);
    const never = setup();
    vi.advanceTimersByTime(SPLASH_MAX_MS);
    expect(never.events).toEqual([`leave@${SPLASH_MAX_MS}`]);
    never.timer.dispose();
    vi.useRealTimers();
  });

  it('leaves at once on a press, only once, and not while held', () => {
    vi.setSystemTime(0);
    let held = true;
    const { timer, events } = setup(() => held);
    timer.dismiss();
    timer.loaded();
    vi.advanceTimersByTime(SPLASH_MAX_MS + 1000);
    expect(events).toEqual([]);
    held = false;
    vi.advanceTimersByTime(100);
    timer.dismiss();
    timer.dismiss();
    vi.advanceTimersByTime(SPLASH_FADE_MS);
    expect(events.map((e) => e.split('@')[0])).toEqual(['leave', 'gone']);
    vi.useRealTimers();
  });
});

describe('workspace state', () => {
  it('takes the stored mode, cycles write → split → read → write and stores each change', () => {
    const storage = memoryStorage({ [MODE_KEY]: 'split' });
    const ws = createWorkspace({ storage, settings: createSettingsStore(memoryStorage()), reducedMotion: () => false });
    expect(ws.getState().mode).toBe('split');
    const seen = [1, 2, 3].map(() => {
      ws.getState().cycleMode();
      return [ws.getState().mode, storage.data[MODE_KEY]];
    });
    expect(seen).toEqual([
      ['read', 'read'],
      ['write', 'write'],
      ['split', 'split'],
    ]);
  });

  it.each([[null], ['Read'], ['']])('falls back to write for a stored %j', (stored) => {
    const storage = memoryStorage(stored === null ? {} : { [MODE_KEY]: stored });
    expect(createWorkspace({ storage, settings: createSettingsStore(memoryStorage()) }).getState().mode).toBe('write');
  });

  it('shows the launch screen only with animations on and no reduced-motion wish', () => {
    const shown = (animations: boolean, reduced: boolean) =>
      createWorkspace({
        storage: memoryStorage(),
        settings: createSettingsStore(memoryStorage({ settings: JSON.stringify({ animations }) })),
        reducedMotion: () => reduced,
      }).getState().splashShown;
    expect([shown(true, false), shown(false, false), shown(true, true)]).toEqual([true, false, false]);
  });
});

describe('context menu placement', () => {
  const win = { width: 1000, height: 700 };
  const menu = { width: 200, height: 150 };
  it.each([
    ['where asked, with room', { x: 100, y: 100 }, { x: 100, y: 100 }],
    ['moved left and up near the bottom right corner', { x: 990, y: 690 }, { x: 792, y: 542 }],
    ['exactly at the limit', { x: 792, y: 542 }, { x: 792, y: 542 }],
  ])('%s', (_name, at, expected) => {
    expect(placeMenu(at, menu, win)).toEqual(expected);
  });
});

describe('early listing', () => {
  it('sends list_heads at once, answers the first reader with it, and asks anew afterwards', async () => {
    const { withEarlyListing } = await import('./startup');
    let asked = 0;
    const bridge = { listHeads: () => Promise.resolve([[{ rel: `n${++asked}.md`, content: '', modified_ms: 0 }], []]) } as never;
    const early = withEarlyListing(bridge);
    expect(asked).toBe(1);
    const first = await early.listHeads();
    expect([asked, first[0][0].rel]).toEqual([1, 'n1.md']);
    const second = await early.listHeads();
    expect([asked, second[0][0].rel]).toEqual([2, 'n2.md']);
  });

  it('answers the first reader only once what the first screen waits for has settled too', async () => {
    const { withEarlyListing } = await import('./startup');
    let ready!: () => void;
    const early = withEarlyListing(
      { listHeads: () => Promise.resolve([[], []]) } as never,
      new Promise<void>((resolve) => (ready = resolve)),
    );
    let answered = false;
    const first = early.listHeads().then(() => (answered = true));
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(answered).toBe(false);
    ready();
    await first;
    expect(answered).toBe(true);
  });

  it('keeps a failed early request for its reader', async () => {
    const { withEarlyListing } = await import('./startup');
    const early = withEarlyListing({ listHeads: () => Promise.reject('not found: /x') } as never);
    await new Promise((resolve) => setTimeout(resolve, 0));
    await expect(early.listHeads()).rejects.toBe('not found: /x');
  });
});
