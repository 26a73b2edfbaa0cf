// The three web fonts, served from the front end's own files: the packages'
// style sheets declare every subset with swap display, and the build copies
// (or, for the smallest subsets, inlines) the font files. Nothing is fetched
// from the network.
import '@fontsource-variable/manrope';
import '@fontsource-variable/jetbrains-mono';
import '@fontsource/ibm-plex-sans-arabic/400.css';
import '@fontsource/ibm-plex-sans-arabic/600.css';
import './fonts.css';

/** The font stacks, for code that sets fonts outside the style sheet. */
export const FONT_STACKS = {
  ui: "'Manrope Variable', Manrope, 'Segoe UI Variable Text', 'Segoe UI', 'IBM Plex Sans Arabic', system-ui, sans-serif",
  mono: "'JetBrains Mono Variable', 'JetBrains Mono', 'Cascadia Code', Consolas, ui-monospace, monospace",
  ar: "'IBM Plex Sans Arabic', 'Segoe UI', Tahoma, sans-serif",
  editor:
    "'JetBrains Mono Variable', 'JetBrains Mono', 'Cascadia Code', Consolas, 'IBM Plex Sans Arabic', monospace",
  popup: "'Manrope Variable', 'IBM Plex Sans Arabic', sans-serif",
  bar: "'Manrope Variable', sans-serif",
} as const;

// The faces the first screen is drawn in: the page's head has them fetched early
// (scripts/font-preload.mjs, which names the same faces by their files). A face is loaded by
// the parts of it the text needs: the Arabic one in its Arabic and Latin parts.
const FIRST_SCREEN_FACES: [font: string, text?: string][] = [
  ["400 14px 'Manrope Variable'"],
  ["400 13px 'JetBrains Mono Variable'"],
  ["400 14px 'IBM Plex Sans Arabic'", 'عa'],
  ["600 14px 'IBM Plex Sans Arabic'", 'عa'],
];

/**
 * Resolves once the first screen's faces are loaded, or after `limit` ms, whichever is first;
 * never rejects. Drawn before they are in, the window is laid out in a fallback face and then
 * all over again when they arrive.
 */
export function firstScreenFonts(limit = 250): Promise<void> {
  const fonts = typeof document === 'undefined' ? undefined : document.fonts;
  if (!fonts || typeof fonts.load !== 'function') return Promise.resolve();
  const loaded = Promise.all(FIRST_SCREEN_FACES.map(([font, text]) => fonts.load(font, text))).then(
    () => undefined,
    () => undefined,
  );
  return Promise.race([loaded, new Promise<void>((resolve) => setTimeout(resolve, limit))]);
}
