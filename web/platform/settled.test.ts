import { describe, expect, it } from 'vitest';
import { listenForSettled, tellSettled } from './settled';

const within = (promise: Promise<void>, ms: number) =>
  Promise.race([promise.then(() => 'settled'), new Promise((resolve) => setTimeout(() => resolve('waiting'), ms))]);

describe('settled', () => {
  it('wakes a listener told before or while it waits, and one nobody tells at its limit', async () => {
    const early = listenForSettled();
    const waiting = listenForSettled();
    const pending = waiting.wait(60_000);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(await within(pending, 20)).toBe('waiting');

    tellSettled();
    expect(await within(pending, 1000)).toBe('settled');
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(await within(early.wait(60_000), 1000)).toBe('settled');

    // One that starts listening afterwards hears nothing, and stops waiting at its limit.
    const late = listenForSettled().wait(80);
    expect(await within(late, 40)).toBe('waiting');
    expect(await within(late, 1000)).toBe('settled');
  });
});
