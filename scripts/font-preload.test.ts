// The build step that names the first screen's fonts in the page's head.
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, test } from 'vitest';
import { FIRST_SCREEN_FONTS, fontPreloads } from './font-preload.mjs';

describe('fontPreloads', () => {
  test('every first-screen face is a file of the installed font packages (as the build names it)', () => {
    const modules = path.resolve(__dirname, '../node_modules');
    const files = ['@fontsource-variable/manrope', '@fontsource-variable/jetbrains-mono', '@fontsource/ibm-plex-sans-arabic']
      .flatMap((pkg) => readdirSync(path.join(modules, pkg, 'files')))
      .map((file) => `assets/${file.replace(/\.woff2$/, '-Ab1_x-9Z.woff2')}`);
    const tags = fontPreloads(files);
    expect(tags.map((tag) => tag.attrs!.href)).toEqual([
      '/assets/manrope-latin-wght-normal-Ab1_x-9Z.woff2',
      '/assets/jetbrains-mono-latin-wght-normal-Ab1_x-9Z.woff2',
      '/assets/ibm-plex-sans-arabic-arabic-400-normal-Ab1_x-9Z.woff2',
      '/assets/ibm-plex-sans-arabic-arabic-600-normal-Ab1_x-9Z.woff2',
      '/assets/ibm-plex-sans-arabic-latin-400-normal-Ab1_x-9Z.woff2',
      '/assets/ibm-plex-sans-arabic-latin-600-normal-Ab1_x-9Z.woff2',
    ]);
    expect(tags.every((tag) => tag.attrs!.rel === 'preload' && tag.attrs!.as === 'font' && tag.attrs!.crossorigin === 'anonymous')).toBe(true);
    expect(FIRST_SCREEN_FONTS).toHaveLength(tags.length);
  });

  test('refuses a build where a face is missing', () => {
    expect(() => fontPreloads(['assets/manrope-latin-wght-normal-x.woff2'])).toThrow(/jetbrains-mono/);
  });
});
