// Task items: "[ ]" / "[x]" at the start of a list item becomes a checkbox, numbered in document order.
import type { Token } from 'markdown-it';

const TASK_ITEM = /<li>(\s*<p>)?\[([ xX])\]\s?/g;

/**
 * Marks task items in rendered HTML. Interactive boxes carry `data-task` (their position
 * among all task items, from 0); the others are disabled.
 */
export function markTaskItems(html: string, interactive = true): string {
  return markTasksFrom(html, interactive, 0).html;
}

/**
 * `markTaskItems` for one part of a document whose earlier parts hold `first` task items:
 * the part's HTML, and how many task items it holds.
 */
export function markTasksFrom(html: string, interactive: boolean, first: number): { html: string; count: number } {
  // Edits in source order: each opening replaced, and "</span>" before the first "</li>" after
  // it (a nested task item shares that "</li>", which then closes both spans).
  if (!html.includes('<li>')) return { html, count: 0 };
  const edits: { at: number; end: number; text: string }[] = [];
  const closes = new Map<number, number>();
  let counter = first;
  for (const match of html.matchAll(TASK_ITEM)) {
    const [whole, para, mark] = match;
    const at = match.index;
    const checked = mark !== ' ';
    const box =
      '<input type="checkbox"' + (interactive ? ` data-task="${counter}"` : ' disabled') + (checked ? ' checked' : '') + '>';
    counter += 1;
    edits.push({ at, end: at + whole.length, text: `<li class="${checked ? 'task checked' : 'task'}">${para ?? ''}${box}<span>` });
    const close = html.indexOf('</li>', at + whole.length);
    if (close !== -1) closes.set(close, (closes.get(close) ?? 0) + 1);
  }
  if (edits.length === 0) return { html, count: 0 };
  for (const [at, count] of closes) edits.push({ at, end: at, text: '</span>'.repeat(count) });
  edits.sort((a, b) => a.at - b.at);
  let out = '';
  let from = 0;
  for (const edit of edits) {
    out += html.slice(from, edit.at) + edit.text;
    from = edit.end;
  }
  return { html: out + html.slice(from), count: counter - first };
}

const MARK = /^\[[ xX]\]/;

/**
 * The source line of each task item, in the order `markTaskItems` numbers them: items whose
 * paragraph starts with a rendered "[ ]" / "[x]" (bullet or ordered, in quotes or not; never
 * text in code). `tokens` is the parsed body.
 */
export function taskLinesOf(tokens: Token[]): number[] {
  const lines: number[] = [];
  for (let i = 0; i + 2 < tokens.length; i++) {
    if (tokens[i].type !== 'list_item_open') continue;
    const para = tokens[i + 1];
    const inline = tokens[i + 2];
    if (para.type !== 'paragraph_open' || inline.type !== 'inline' || !para.map) continue;
    const first = inline.children?.[0];
    if (first?.type === 'text' && MARK.test(first.content)) lines.push(para.map[0]);
  }
  return lines;
}

// The marker on a task's line: after quote and list markers and whitespace.
const LINE_MARK = /^((?:[ \t]*(?:>|[-*+](?=[ \t])|\d{1,9}[.)](?=[ \t])))*[ \t]*\\?)\[([ xX])\]/;

/** Flips the task marker on 0-based `line` of `body`; the body unchanged when that line holds none. */
export function toggleTaskLine(body: string, line: number): string {
  let start = 0;
  for (let n = 0; n < line; n++) {
    start = body.indexOf('\n', start) + 1;
    if (start === 0) return body;
  }
  const endAt = body.indexOf('\n', start);
  const text = body.slice(start, endAt === -1 ? body.length : endAt);
  const found = LINE_MARK.exec(text);
  if (!found) return body;
  const flipped = found[2] === ' ' ? 'x' : ' ';
  const at = start + found[1].length + 1;
  return body.slice(0, at) + flipped + body.slice(at + 1);
}
