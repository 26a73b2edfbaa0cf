import { afterEach, describe, expect, it, vi } from 'vitest';
import { firstScreenFonts } from './fonts';

describe('firstScreenFonts', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  const withFonts = (load: (font: string, text?: string) => Promise<unknown>) => vi.stubGlobal('document', { fonts: { load } });

  it('asks for each face (the Arabic one in its Arabic and Latin parts) and settles once they are in', async () => {
    const asked: [string, string | undefined][] = [];
    withFonts(async (font, text) => asked.push([font, text]));
    await firstScreenFonts();
    expect(asked).toEqual([
      ["400 14px 'Manrope Variable'", undefined],
      ["400 13px 'JetBrains Mono Variable'", undefined],
      ["400 14px 'IBM Plex Sans Arabic'", 'عa'],
      ["600 14px 'IBM Plex Sans Arabic'", 'عa'],
    ]);
  });

  it('never holds the first screen past its limit, nor fails it', async () => {
    vi.useFakeTimers();
    withFonts(() => new Promise(() => {}));
    let settled = false;
    void firstScreenFonts(250).then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(249);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBe(true);
    withFonts(() => Promise.reject(new Error('bad font')));
    await expect(firstScreenFonts()).resolves.toBeUndefined();
    vi.stubGlobal('document', {});
    await expect(firstScreenFonts()).resolves.toBeUndefined();
  });
});
