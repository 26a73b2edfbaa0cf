// Code blocks: the framed box with its head (file, language, copy button), gutter and highlighted code.
import type { RenderContext } from './context';
import { escapeHtml } from './escape';
import { highlightCode } from './highlight';

export interface FenceInfo {
  lang: string;
  file: string;
}

const TITLE_KEY = /(?:title|filename|file)\s*=\s*(?:"([^"]*)"|'([^']*)'|(\S+))/i;

/** Splits a fence's info string into a lower-cased language and a file label. */
export function parseFenceInfo(info: string): FenceInfo {
  const words = info.trim().split(/\s+/).filter((w) => w !== '');
  if (words.length === 0) return { lang: '', file: '' };
  const [word, ...restWords] = words;
  let lang = word;
  let file = '';
  const colon = word.indexOf(':');
  if (colon > 0) {
    lang = word.slice(0, colon);
    file = word.slice(colon + 1);
  }
  const titled = TITLE_KEY.exec(restWords.join(' '));
  if (titled) file = titled[1] ?? titled[2] ?? titled[3] ?? '';
  return { lang: lang.toLowerCase(), file };
}

// A first line holding only a comment that names a file ("// cmd/main.go", "<!-- index.html -->").
const FILE_COMMENT =
  /^\s*(?:\/\/|#|--|;|<!--|\/\*)\s*(?:(?:file|filename)\s*:\s*)?([A-Za-z0-9_@~./\\-]+\.[A-Za-z0-9]{1,8})\s*(?:-->|\*\/)?\s*$/i;

/** The file named by a first-line comment, or null when the line is not such a comment. */
export function fileLabelComment(line: string): string | null {
  return FILE_COMMENT.exec(line)?.[1] ?? null;
}

/** The box of one fenced or indented code block. */
export function renderCodeBlock(content: string, info: string, ctx: RenderContext = {}): string {
  const parsed = parseFenceInfo(info);
  let file = parsed.file;
  let code = content.endsWith('\n') ? content.slice(0, -1) : content;
  if (file === '') {
    const br = code.indexOf('\n');
    const named = br >= 0 ? fileLabelComment(code.slice(0, br)) : null;
    if (named !== null) {
      file = named;
      code = code.slice(br + 1);
    }
  }
  const lines = code.split('\n').length;
  const gutter = ctx.lineNumbers
    ? `<span class="ln" aria-hidden="true">${Array.from({ length: lines }, (_, i) => i + 1).join('\n')}</span>`
    : '';
  const lang = escapeHtml(parsed.lang);
  const label =
    file !== ''
      ? `<span class="code-file">${escapeHtml(file)}</span>` + (lang ? `<span class="code-lang">${lang}</span>` : '')
      : `<span class="code-lang solo">${lang || 'code'}</span>`;
  const copy = ctx.interactive === false ? '' : '<button type="button" class="code-copy" title="Copy code">Copy</button>';
  return (
    `<div class="code-block"><div class="code-head">${label}${copy}</div>` +
    `<pre class="${ctx.lineNumbers ? 'has-ln' : ''}">${gutter}<code class="hljs">${highlightCode(code, parsed.lang)}</code></pre></div>\n`
  );
}
