// A build step that names the first screen's fonts in the page's head, so they are fetched with
// the page instead of when the first layout finds it needs them. Found late, a font arrives
// after the workspace was laid out in a fallback face, and the whole window is laid out again
// in the right one just before it can be drawn.

/**
 * The Latin faces of the interface and of the editor, and the Arabic face in its two weights
 * (Arabic and Latin letters: Arabic text shows both). Other scripts' faces load when used. The
 * page waits for the same faces before its first screen (`firstScreenFonts` in web/styles/fonts.ts).
 */
export const FIRST_SCREEN_FONTS = [
  /^manrope-latin-wght-normal-[\w-]+\.woff2$/,
  /^jetbrains-mono-latin-wght-normal-[\w-]+\.woff2$/,
  /^ibm-plex-sans-arabic-arabic-400-normal-[\w-]+\.woff2$/,
  /^ibm-plex-sans-arabic-arabic-600-normal-[\w-]+\.woff2$/,
  /^ibm-plex-sans-arabic-latin-400-normal-[\w-]+\.woff2$/,
  /^ibm-plex-sans-arabic-latin-600-normal-[\w-]+\.woff2$/,
];

/** The preload tags for the bundle's files `names`; throws when a font is not among them. */
export function fontPreloads(names) {
  return FIRST_SCREEN_FONTS.map((pattern) => {
    const found = names.filter((name) => pattern.test(name.split('/').pop()));
    if (found.length !== 1) throw new Error(`font-preload: expected one font file matching ${pattern}, found ${found.length}`);
    return {
      tag: 'link',
      // Fonts are fetched without credentials: a preload must say so to be used.
      attrs: { rel: 'preload', as: 'font', type: 'font/woff2', crossorigin: 'anonymous', href: `/${found[0]}` },
      injectTo: 'head',
    };
  });
}

export function fontPreloadPlugin() {
  return {
    name: 'font-preload',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        return ctx.bundle ? fontPreloads(Object.keys(ctx.bundle)) : [];
      },
    },
  };
}
