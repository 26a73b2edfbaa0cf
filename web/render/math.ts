// Math: $inline$, $$display$$ inside a paragraph, and $$ blocks $$ on lines of their own, typeset by KaTeX.
import type { MarkdownIt } from 'markdown-it';
import type { StateBlock, StateInline } from 'markdown-it';
import { escapeHtml } from './escape';
import { loadTypesetter, typesetter } from './libs';

/** Typeset TeX; KaTeX shows faulty TeX itself, and anything it still throws becomes escaped code. */
export function renderMath(tex: string, display: boolean): string {
  const katex = typesetter();
  if (!katex) {
    // Shown as source until the typesetter arrives; its arrival triggers a new render.
    void loadTypesetter().catch(() => {});
    return `<code class="math-pending">${escapeHtml(tex)}</code>`;
  }
  try {
    return katex.renderToString(tex, { displayMode: display, throwOnError: false, output: 'htmlAndMathml' });
  } catch {
    return `<code>${escapeHtml(tex)}</code>`;
  }
}

const DOLLAR = 0x24;

/** Finds the closing delimiter from `from`, skipping candidates preceded by a backslash. */
function closingAt(src: string, delim: string, from: number, end: number): number {
  let at = src.indexOf(delim, from);
  while (at !== -1 && at + delim.length <= end) {
    if (src.charCodeAt(at - 1) !== 0x5c) return at;
    at = src.indexOf(delim, at + 1);
  }
  return -1;
}

function mathInline(state: StateInline, silent: boolean): boolean {
  const { src, pos, posMax } = state;
  if (src.charCodeAt(pos) !== DOLLAR) return false;
  const display = src.charCodeAt(pos + 1) === DOLLAR;
  const delim = display ? '$$' : '$';
  const start = pos + delim.length;
  if (!display) {
    const next = src[start];
    if (next === undefined || start >= posMax || next === ' ' || next === '\t') return false;
  }
  const close = closingAt(src, delim, start, posMax);
  if (close === -1 || close === start) return false;
  const content = src.slice(start, close);
  if (!display && (/\s$/.test(content) || /[0-9]/.test(src[close + 1] ?? ''))) return false;
  if (!silent) {
    const token = state.push(display ? 'math_display_inline' : 'math_inline', 'math', 0);
    token.content = content;
    token.markup = delim;
  }
  state.pos = close + delim.length;
  return true;
}

function mathBlock(state: StateBlock, startLine: number, endLine: number, silent: boolean): boolean {
  const lineText = (line: number) => state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]);
  if (state.sCount[startLine] - state.blkIndent >= 4) return false;
  const first = lineText(startLine);
  if (!first.startsWith('$$')) return false;
  const rest = first.slice(2);
  const restTrim = rest.trim();
  let formula: string;
  let last = startLine;
  if (restTrim.length >= 2 && restTrim.endsWith('$$')) {
    formula = restTrim.slice(0, -2);
  } else {
    const parts = [rest];
    let closed = false;
    for (let line = startLine + 1; line < endLine; line++) {
      if (state.sCount[line] < state.blkIndent && !state.isEmpty(line)) break;
      const text = lineText(line).trim();
      if (text.endsWith('$$')) {
        parts.push(text.slice(0, -2));
        last = line;
        closed = true;
        break;
      }
      parts.push(lineText(line));
    }
    if (!closed) return false;
    formula = parts.join('\n');
  }
  if (silent) return true;
  const token = state.push('math_block', 'math', 0);
  token.block = true;
  token.content = formula.trim();
  token.markup = '$$';
  token.map = [startLine, last + 1];
  state.line = last + 1;
  return true;
}

/** Installs the math rules and their renderers. */
export function mathPlugin(md: MarkdownIt): void {
  md.inline.ruler.after('escape', 'math_inline', mathInline);
  md.block.ruler.after('blockquote', 'math_block', mathBlock, { alt: [] });
  md.renderer.rules.math_inline = (tokens, idx) => renderMath(tokens[idx].content, false);
  md.renderer.rules.math_display_inline = (tokens, idx) => renderMath(tokens[idx].content, true);
  md.renderer.rules.math_block = (tokens, idx) => `<div class="math-block">${renderMath(tokens[idx].content, true)}</div>\n`;
}
