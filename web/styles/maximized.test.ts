import { describe, expect, it } from 'vitest';
import { watchMaximized, type MaximizedShell } from './maximized';

function fakeWindow() {
  const answers: Array<{ resolve: (v: boolean) => void; reject: (e: unknown) => void }> = [];
  let listener: (() => void) | null = null;
  const shell: MaximizedShell = {
    isMaximized: () => new Promise((resolve, reject) => answers.push({ resolve, reject })),
    onResized(cb) {
      listener = cb;
      return () => {
        listener = null;
      };
    },
  };
  return { shell, answers, resize: () => listener?.(), subscribed: () => listener !== null };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('watchMaximized', () => {
  it('asks at start and after every resize', async () => {
    const win = fakeWindow();
    const seen: boolean[] = [];
    watchMaximized((m) => seen.push(m), win.shell);
    win.answers[0].resolve(false);
    await settle();
    win.resize();
    win.answers[1].resolve(true);
    await settle();
    expect(seen).toEqual([false, true]);
  });

  it('ignores failures and answers that a newer question has overtaken', async () => {
    const win = fakeWindow();
    const seen: boolean[] = [];
    watchMaximized((m) => seen.push(m), win.shell);
    win.answers[0].reject('no window');
    win.resize();
    win.resize();
    win.answers[2].resolve(false);
    await settle();
    win.answers[1].resolve(true);
    await settle();
    expect(seen).toEqual([false]);
  });

  it('stops listening and reporting when torn down', async () => {
    const win = fakeWindow();
    const seen: boolean[] = [];
    const stop = watchMaximized((m) => seen.push(m), win.shell);
    stop();
    win.answers[0].resolve(true);
    await settle();
    expect(win.subscribed()).toBe(false);
    expect(seen).toEqual([]);
  });
});
