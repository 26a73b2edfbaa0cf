import { describe, expect, it, vi } from 'vitest';
import { PRINT_DELAY_MS, schedulePrint } from './print';

function target() {
  const listeners = new Set<() => void>();
  return {
    print: vi.fn(),
    addEventListener: (_type: 'afterprint', listener: () => void) => void listeners.add(listener),
    removeEventListener: (_type: 'afterprint', listener: () => void) => void listeners.delete(listener),
    afterprint: () => [...listeners].forEach((listener) => listener()),
    listeners,
  };
}

const timers = { setTimeout: (run: () => void, ms: number) => setTimeout(run, ms), clearTimeout: (h: unknown) => clearTimeout(h as number) };

describe('printing the print layer', () => {
  it('prints after the delay and empties the layer once the dialog has closed', () => {
    vi.useFakeTimers();
    const page = target();
    const done = vi.fn();
    schedulePrint(page, timers, done);
    vi.advanceTimersByTime(PRINT_DELAY_MS - 1);
    expect(page.print).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(page.print).toHaveBeenCalledTimes(1);
    page.afterprint();
    page.afterprint();
    expect(done).toHaveBeenCalledTimes(1);
    vi.useRealTimers();
  });

  it('prints nothing and keeps no listener when the layer changes first', () => {
    vi.useFakeTimers();
    const page = target();
    const done = vi.fn();
    const cancel = schedulePrint(page, timers, done);
    cancel();
    vi.advanceTimersByTime(PRINT_DELAY_MS * 2);
    page.afterprint();
    expect(page.print).not.toHaveBeenCalled();
    expect(done).not.toHaveBeenCalled();
    expect(page.listeners.size).toBe(0);
    vi.useRealTimers();
  });
});
