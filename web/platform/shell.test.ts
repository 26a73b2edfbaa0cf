// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  clearEffects,
  closeWindow,
  isMaximized,
  minimize,
  onBeforeClose,
  onFileDrop,
  onResized,
  setEffects,
  startDragging,
  toggleMaximize,
  type WindowEffect,
} from './index';
import { fileUriToPath } from './drop';
import { INPUT_QUIET_MS, INPUT_WAIT_MAX_MS, pause } from './shell';

function stubShell(answer: (msg: Record<string, unknown>) => unknown = () => null) {
  const sent: Array<Record<string, unknown>> = [];
  window.webkit = {
    messageHandlers: {
      tavlo: {
        postMessage: async (msg: unknown) => {
          sent.push(msg as Record<string, unknown>);
          return answer(msg as Record<string, unknown>);
        },
      },
    },
  };
  return sent;
}

afterEach(() => {
  delete window.webkit;
  vi.useRealTimers();
});

describe('window operations', () => {
  it('do nothing in a browser, and effects are refused', async () => {
    await expect(isMaximized()).resolves.toBe(false);
    for (const op of [minimize, toggleMaximize, closeWindow, startDragging]) await expect(op()).resolves.toBeUndefined();
    await expect(setEffects({ effect: 'mica' })).rejects.toBe('window effects are not available');
    await expect(clearEffects()).rejects.toBe('window effects are not available');
  });

  it('go to the shell in the window', async () => {
    const sent = stubShell((msg) => (msg.op === 'isMaximized' ? true : null));
    await expect(isMaximized()).resolves.toBe(true);
    await minimize();
    await toggleMaximize();
    await closeWindow();
    await startDragging();
    expect(sent.map((m) => m.op)).toEqual(['isMaximized', 'minimize', 'toggleMaximize', 'close', 'startDragging']);
  });

  it('pass the shell’s refusal of effects on as a text', async () => {
    const sent = stubShell((msg) => {
      if (msg.op === 'setEffects' || msg.op === 'clearEffects') throw new Error('not available on Linux');
      return null;
    });
    const effect: WindowEffect = { effect: 'acrylic', color: [12, 12, 12, 90] };
    await expect(setEffects(effect)).rejects.toBe('not available on Linux');
    await expect(clearEffects()).rejects.toBe('not available on Linux');
    expect(sent[0]).toEqual({ op: 'setEffects', effect });
  });
});

describe('events from the shell', () => {
  it('reports resizes until unsubscribed', () => {
    const seen: boolean[] = [];
    const stop = onResized(({ maximized }) => seen.push(maximized));
    window.__tavlo!.emit('resized', { maximized: true });
    window.__tavlo!.emit('resized', {});
    window.__tavlo!.emit('other', { maximized: true });
    stop();
    window.__tavlo!.emit('resized', { maximized: true });
    expect(seen).toEqual([true, false]);
  });

  it('keeps calling the other listeners when one throws', () => {
    vi.useFakeTimers(); // the failure is re-thrown on a timer; keep it from escaping the test
    const seen: string[] = [];
    const a = onResized(() => {
      throw new Error('listener broke');
    });
    const b = onResized(() => seen.push('b'));
    window.__tavlo!.emit('resized', { maximized: false });
    a();
    b();
    expect(seen).toEqual(['b']);
    expect(() => vi.runAllTimers()).toThrow('listener broke');
  });

  it('turns dropped file URIs into paths', () => {
    const drops: string[][] = [];
    const stop = onFileDrop((paths) => drops.push(paths));
    window.__tavlo!.emit('drop-uris', ['file:///home/u/a%20b.png', 'https://example.com/x.png', 'file:///tmp/c.md']);
    window.__tavlo!.emit('drop-uris', ['https://example.com/only-remote.png']);
    window.__tavlo!.emit('drop-uris', 'file:///not-a-list');
    stop();
    expect(drops).toEqual([['/home/u/a b.png', '/tmp/c.md']]);
  });

  it.each<[string, string | null]>([
    ['file:///home/u/notes/a.md', '/home/u/notes/a.md'],
    ['file://localhost/tmp/x.png', '/tmp/x.png'],
    ['FILE:///tmp/x.png', '/tmp/x.png'],
    ['file:///home/u/%D8%B5%D9%88%D8%B1%D8%A9.png', '/home/u/صورة.png'],
    ['file:///a/%2e%2e/b.png', '/a/../b.png'],
    ['file:///tmp/100%25.png', '/tmp/100%.png'],
    ['file://server/share/x.png', null],
    ['file:///tmp/bad%E2%82.png', null],
    ['file:relative.png', null],
    ['http://example.com/x.png', null],
  ])('%s → %s', (uri, path) => {
    expect(fileUriToPath(uri)).toBe(path);
  });
});

describe('before close', () => {
  it('runs the handlers in order, waits for each, and survives a failing one', async () => {
    vi.useFakeTimers();
    const order: string[] = [];
    const offs = [
      onBeforeClose(async () => {
        await Promise.resolve();
        order.push('write');
      }),
      onBeforeClose(() => {
        throw new Error('broken');
      }),
      onBeforeClose(() => {
        order.push('after');
      }),
    ];
    const removed = onBeforeClose(() => {
      order.push('removed');
    });
    removed();
    const closing = window.__tavlo!.beforeClose();
    await vi.advanceTimersByTimeAsync(INPUT_QUIET_MS);
    await closing;
    offs.forEach((off) => off());
    expect(order).toEqual(['write', 'after']);
    expect(() => vi.runAllTimers()).toThrow('broken');
  });

  it('waits for keys still arriving, within its bound, before the handlers run', async () => {
    vi.useFakeTimers();
    const ranAt: number[] = [];
    const off = onBeforeClose(() => {
      ranAt.push(Date.now());
    });
    const key = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    for (const [keys, every, expected] of [
      [3, 30, 3 * 30 + INPUT_QUIET_MS], // each key restarts the quiet period
      [100, 30, INPUT_WAIT_MAX_MS], // endless typing does not hold the close up
    ] as const) {
      ranAt.length = 0;
      const start = Date.now();
      const closing = window.__tavlo!.beforeClose();
      for (let i = 0; i < keys; i++) {
        await vi.advanceTimersByTimeAsync(every);
        key();
      }
      await vi.advanceTimersByTimeAsync(INPUT_WAIT_MAX_MS);
      await closing;
      expect(ranAt[0] - start).toBe(expected);
    }
    off();
  });

  it('stops waiting for input at the time the shell gives, when that comes first', async () => {
    vi.useFakeTimers();
    const ranAt: number[] = [];
    const off = onBeforeClose(() => {
      ranAt.push(Date.now());
    });
    const start = Date.now();
    const closing = window.__tavlo!.beforeClose(start + 300);
    for (let i = 0; i < 20; i++) {
      await vi.advanceTimersByTimeAsync(30);
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    }
    await closing;
    off();
    expect(ranAt[0] - start).toBe(300);
  });

  it('waits without timers while the page is hidden (the closing window hides at once)', async () => {
    const hidden = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    // A hidden page's timers may be held back: here they never fire at all.
    const timer = vi.spyOn(globalThis, 'setTimeout').mockImplementation((() => 0) as never);
    try {
      const start = Date.now();
      await pause(40);
      expect(Date.now() - start).toBeGreaterThanOrEqual(40);
      expect(timer).not.toHaveBeenCalled();
    } finally {
      timer.mockRestore();
      hidden.mockRestore();
    }
  });
});
