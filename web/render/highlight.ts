// Syntax highlighting of code-block text with the common language set.
import { escapeHtml } from './escape';
import { highlighter, loadHighlighter } from './libs';

/**
 * Highlighted HTML of `code`: in `lang` when the highlighter knows it, detected when no
 * language is given; plain escaped text for unknown languages, blank code, failures and
 * while the highlighter has not arrived yet (its arrival is announced, see libs).
 */
export function highlightCode(code: string, lang: string): string {
  const needed = lang !== '' || code.trim() !== '';
  const hljs = highlighter();
  if (!hljs) {
    if (needed) void loadHighlighter().catch(() => {});
    return escapeHtml(code);
  }
  try {
    if (lang !== '' && hljs.getLanguage(lang)) return hljs.highlight(code, { language: lang, ignoreIllegals: true }).value;
    if (lang === '' && code.trim() !== '') return hljs.highlightAuto(code).value;
  } catch {
    // Fall through to plain text.
  }
  return escapeHtml(code);
}
