import { describe, expect, it } from 'vitest';
import type { WindowEffect } from '../platform';
import { createEffectRequester, type EffectShell } from './effects';

type Call = string;

function describeCall(effect: WindowEffect): Call {
  return effect.color ? `${effect.effect}(${effect.color.join(',')})` : effect.effect;
}

/** A shell that accepts only the named effects and records every call. */
function fakeShell(accepts: string[] = [], clearFails = true) {
  const calls: Call[] = [];
  const shell: EffectShell = {
    async setEffects(effect) {
      calls.push(describeCall(effect));
      if (!accepts.includes(effect.effect)) throw 'window effects are not available';
    },
    async clearEffects() {
      calls.push('clear');
      if (clearFails) throw 'window effects are not available';
    },
  };
  return { calls, shell };
}

describe('window effect request', () => {
  const rows: Array<[string, string[], boolean, 'dark' | 'light', Call[]]> = [
    ['solid clears, ignoring failure', [], false, 'dark', ['clear']],
    ['acrylic dark when acrylic works', ['acrylic', 'mica', 'blur'], true, 'dark', ['acrylic(12,12,12,90)']],
    ['acrylic light falls back to mica', ['mica', 'blur'], true, 'light', ['acrylic(246,246,244,90)', 'mica']],
    ['then to blur with the tint', ['blur'], true, 'light', ['acrylic(246,246,244,90)', 'mica', 'blur(246,246,244,90)']],
    ['and gives up quietly', [], true, 'dark', ['acrylic(12,12,12,90)', 'mica', 'blur(12,12,12,90)']],
  ];
  it.each(rows)('%s', async (_, accepts, acrylic, mode, expected) => {
    const { calls, shell } = fakeShell(accepts);
    await expect(createEffectRequester(shell)(acrylic, mode)).resolves.toBeUndefined();
    expect(calls).toEqual(expected);
  });

  it('a newer request stops an older fallback chain before its next attempt', async () => {
    const calls: Call[] = [];
    let failFirst!: () => void;
    const shell: EffectShell = {
      setEffects(effect) {
        calls.push(describeCall(effect));
        if (calls.length === 1) return new Promise((_, reject) => (failFirst = () => reject('busy')));
        return Promise.reject('unavailable');
      },
      async clearEffects() {
        calls.push('clear');
      },
    };
    const request = createEffectRequester(shell);
    const acrylic = request(true, 'dark');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(calls).toEqual(['acrylic(12,12,12,90)']);
    const solid = request(false, 'dark');
    failFirst();
    await Promise.all([acrylic, solid]);
    // Without the stop, mica and blur would be set after the clear.
    expect(calls).toEqual(['acrylic(12,12,12,90)', 'clear']);
  });

  it('requests overtaken before their turn never reach the shell', async () => {
    const { calls, shell } = fakeShell(['acrylic']);
    const request = createEffectRequester(shell);
    await Promise.all([request(true, 'dark'), request(false, 'light'), request(true, 'light')]);
    expect(calls).toEqual(['acrylic(246,246,244,90)']);
  });
});
