// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { pageEvents } from './lifecycle';

function handlers() {
  return { focus: vi.fn(), close: vi.fn(async () => {}), unload: vi.fn() };
}

function setVisibility(state: 'visible' | 'hidden') {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
  document.dispatchEvent(new Event('visibilitychange'));
}

afterEach(() => {
  delete window.webkit;
});

describe('page events', () => {
  it('in a browser: focus, and pagehide, beforeunload and hiding count as leaving', () => {
    const h = handlers();
    const detach = pageEvents.attach(h);
    window.dispatchEvent(new Event('focus'));
    window.dispatchEvent(new Event('pagehide'));
    window.dispatchEvent(new Event('beforeunload'));
    setVisibility('visible');
    setVisibility('hidden');
    expect(h.focus).toHaveBeenCalledTimes(1);
    expect(h.unload).toHaveBeenCalledTimes(3);

    detach();
    window.dispatchEvent(new Event('focus'));
    window.dispatchEvent(new Event('pagehide'));
    expect(h.focus).toHaveBeenCalledTimes(1);
    expect(h.unload).toHaveBeenCalledTimes(3);
  });

  it('in the window: the shell’s close request waits for the close handler', async () => {
    window.webkit = { messageHandlers: { tavlo: { postMessage: async () => null } } };
    const h = handlers();
    let finish!: () => void;
    h.close.mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)));
    const detach = pageEvents.attach(h);
    window.dispatchEvent(new Event('pagehide'));
    expect(h.unload).not.toHaveBeenCalled();

    let closed = false;
    const closing = window.__tavlo!.beforeClose().then(() => (closed = true));
    // The handlers run once input has settled (keys still on their way come first).
    await vi.waitFor(() => expect(h.close).toHaveBeenCalledTimes(1));
    expect(closed).toBe(false);
    finish();
    await closing;
    expect(closed).toBe(true);
    detach();
  });
});
