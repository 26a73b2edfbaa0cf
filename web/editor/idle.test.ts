import { describe, expect, it } from 'vitest';
import { IDLE_SLICE_MS, shortIdlePeriods } from './idle';

describe('short idle periods', () => {
  it('tells idle callbacks of at most the slice, passing on less and the timeout, once however often it is asked', () => {
    const asked: (IdleRequestOptions | undefined)[] = [];
    let left = 50;
    const target = {
      requestIdleCallback(callback: IdleRequestCallback, options?: IdleRequestOptions) {
        asked.push(options);
        callback({ didTimeout: left < 10, timeRemaining: () => left });
        return asked.length;
      },
    };
    shortIdlePeriods(target);
    shortIdlePeriods(target);
    const seen: [number, boolean][] = [];
    const note: IdleRequestCallback = (deadline) => void seen.push([deadline.timeRemaining(), deadline.didTimeout]);
    expect(target.requestIdleCallback(note, { timeout: 400 })).toBe(1);
    left = 4;
    target.requestIdleCallback(note);
    expect(seen).toEqual([
      [IDLE_SLICE_MS, false],
      [4, true],
    ]);
    expect(asked).toEqual([{ timeout: 400 }, undefined]);
  });

  it('leaves a target without idle callbacks as it is', () => {
    const target = {} as Pick<Window, 'requestIdleCallback'>;
    shortIdlePeriods(target);
    expect(target.requestIdleCallback).toBeUndefined();
  });
});
