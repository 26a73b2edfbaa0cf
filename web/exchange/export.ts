// The open note as a file elsewhere: a self-contained HTML page or a Markdown file,
// and the off-screen render that the page and the printed copy share.
import { slugify, type Note } from '../model';
import type { SaveDialogOptions } from '../platform';
import {
  escapeHtml,
  loadHighlighter,
  loadTypesetter,
  makeImageResolver,
  renderDiagrams,
  renderMarkdown,
  type FeatureFlags,
  type RenderContext,
} from '../render';
import { EXPORT_STYLE, mathFontBase, pointFontsAt } from './style';

export type ExportKind = 'html' | 'md' | 'pdf';

/** The width the note is laid out at before its HTML is taken: diagrams size themselves to it. */
export const OFFSCREEN_STYLE = 'position:fixed;left:-10000px;top:0;width:780px;';

/** What an export needs from outside: where to save (null on cancel) and the write itself. */
export interface ExportIo {
  chooseSavePath(options: SaveDialogOptions): Promise<string | null>;
  saveText(path: string, content: string): Promise<void>;
}

/**
 * The note rendered for a reader outside the application: no Copy buttons, disabled task
 * boxes, code highlighted, math typeset, diagrams drawn in the light theme. The container
 * is laid out off screen and removed again whatever happens.
 */
export async function renderOffscreen(note: Note, flags: FeatureFlags, ctx: RenderContext = {}, doc: Document = document): Promise<string> {
  // The render itself is synchronous and draws code and math plainly until their libraries
  // are there; a file written now must not carry that stand-in.
  await loadHighlighter();
  if (flags.math) await loadTypesetter();
  const box = doc.createElement('div');
  box.setAttribute('style', OFFSCREEN_STYLE);
  try {
    box.innerHTML = renderMarkdown(note.body, flags, false, ctx);
    doc.body.appendChild(box);
    if (flags.mermaid) await renderDiagrams(box, false);
    return box.innerHTML;
  } finally {
    box.remove();
  }
}

/** What the print layer shows: the title, then the note as rendered for export, its images loaded from the notes folder. */
export async function printHtml(note: Note, flags: FeatureFlags, root: string, lineNumbers: boolean, doc: Document = document): Promise<string> {
  const html = await renderOffscreen(note, flags, { resolveImage: makeImageResolver(root, note.notebook), lineNumbers }, doc);
  return `<h1 class="print-title">${escapeHtml(note.title)}</h1>${html}`;
}

let mathCss: Promise<string> | null = null;

/** The typesetter's style sheet as exported pages carry it: fonts from the published copy of its version. */
export function mathStyle(): Promise<string> {
  mathCss ??= Promise.all([import('katex/dist/katex.min.css?raw'), loadTypesetter()]).then(
    ([css, katex]) => pointFontsAt(css.default, mathFontBase(katex.version)),
    (reason: unknown) => {
      mathCss = null; // a failed load is tried again by the next export
      throw reason;
    },
  );
  return mathCss;
}

/** The exported page: title, date and tags above the rendered note, all styles inside. */
export function htmlDocument(note: Note, rendered: string, mathCssText = ''): string {
  const title = escapeHtml(note.title);
  const tagText = note.tags.map((tag) => '#' + tag).join(' ');
  const meta = escapeHtml(note.updated.slice(0, 10)) + (note.tags.length > 0 ? ' · ' + escapeHtml(tagText) : '');
  return (
    [
      '<!doctype html>',
      '<html lang="en">',
      '<head>',
      '<meta charset="utf-8">',
      '<meta name="viewport" content="width=device-width, initial-scale=1">',
      `<title>${title}</title>`,
      `<style>${EXPORT_STYLE}${mathCssText}</style>`,
      '</head>',
      '<body>',
      '<main>',
      `<h1 class="note-title">${title}</h1>`,
      `<div class="note-meta">${meta}</div>`,
      rendered,
      '</main>',
      '</body>',
      '</html>',
    ].join('\n') + '\n'
  );
}

/** The Markdown file's text: the body, headed by the title unless it opens with a level-one heading. */
export function markdownText(note: Note): string {
  const body = note.body.replace(/^\s+/, '');
  const text = body.startsWith('# ') ? body : `# ${note.title}\n\n${body}`;
  return text.endsWith('\n') ? text : text + '\n';
}

/** Writes the note as an HTML page; false when the user cancelled the dialog. */
export async function exportHtml(note: Note, flags: FeatureFlags, io: ExportIo & { lineNumbers?: boolean }, doc: Document = document): Promise<boolean> {
  const path = await io.chooseSavePath({ defaultPath: slugify(note.title) + '.html', filters: [{ name: 'Web page', extensions: ['html'] }] });
  if (!path) return false;
  // Image sources stay as written: the page is read beside the note's own folder, not through the app.
  const rendered = await renderOffscreen(note, flags, { lineNumbers: io.lineNumbers === true }, doc);
  const mathCssText = flags.math ? await mathStyle() : '';
  await io.saveText(path, htmlDocument(note, rendered, mathCssText));
  return true;
}

/** Writes the note as a Markdown file (no front matter); false when the user cancelled the dialog. */
export async function exportMarkdown(note: Note, io: ExportIo): Promise<boolean> {
  const path = await io.chooseSavePath({ defaultPath: slugify(note.title) + '.md', filters: [{ name: 'Markdown', extensions: ['md'] }] });
  if (!path) return false;
  await io.saveText(path, markdownText(note));
  return true;
}
