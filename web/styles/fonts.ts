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
