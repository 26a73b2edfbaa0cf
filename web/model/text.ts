// Text helpers for notes: file-name slugs, list excerpts and the Arabic-script test.
import { knownExcerpt, type Note } from './note';

/** Cuts to `max` UTF-16 units without leaving half of a surrogate pair at the end. */
function cut(text: string, max: number): string {
  if (text.length <= max) return text;
  const head = text.slice(0, max);
  return /[\uD800-\uDBFF]$/.test(head) ? head.slice(0, -1) : head;
}

/** File stem for a title: lower case letters and digits joined by `-`; never empty. */
export function slugify(title: string): string {
  const stem = title
    .toLowerCase()
    .normalize('NFKD')
    .replace(/[\u064B-\u0652\u0640]/g, '')
    .replace(/[^\p{L}\p{N}]+/gu, '-')
    .replace(/^-+|-+$/g, '');
  return cut(stem, 60) || 'untitled';
}

const EXCERPT_LENGTH = 120;
const FENCED = /```[\s\S]*?```/g;

/** A body without its markup and fenced blocks, white space folded. */
function plainText(body: string): string {
  return body
    .replace(FENCED, ' ')
    .replace(/^[^\S\n]*[-*+][^\S\n]+\[[ xX]\][^\S\n]*/gm, '')
    .replace(/^#+[^\S\n]*/gm, '')
    .replace(/\[!(?:note|tip|important|warning|caution)\]/gi, '')
    .replace(/!\[[^\]\n]*\]\([^)\n]*\)/g, '')
    .replace(/[*_`>\-[\]]/g, '')
    .replace(/\s+/g, ' ')
    .trim();
}

// A long body's excerpt is read from its opening when that settles it: the list
// remakes the open note's excerpt on every keystroke, whatever the note's length.
const OPENING_LENGTH = 2048;

/** Plain text of a body for the note list: at most 120 characters, possibly empty. */
export function excerpt(body: string): string {
  if (body.length > OPENING_LENGTH) {
    const settled = openingExcerpt(body.slice(0, OPENING_LENGTH));
    if (settled !== null) return settled;
  }
  return wholeExcerpt(body);
}

/** `excerpt` made from the whole body. */
export function wholeExcerpt(body: string): string {
  return cut(plainText(body), EXCERPT_LENGTH);
}

/**
 * The lines of an opening that the rest of the body cannot change: its last line
 * may be cut short, and from the line of a fence it leaves open on, the fence may
 * close further on and take text with it. Fences pair up in order, as `FENCED`
 * takes them; cutting a line off may part a pair, so this is looked at again.
 */
function settledLines(opening: string): string {
  let lines = opening.slice(0, Math.max(0, opening.lastIndexOf('\n') + 1));
  for (;;) {
    let unclosed = -1;
    for (let at = lines.indexOf('```'); at >= 0; ) {
      const close = lines.indexOf('```', at + 3);
      if (close < 0) {
        unclosed = at;
        break;
      }
      at = lines.indexOf('```', close + 3);
    }
    if (unclosed < 0) return lines;
    lines = lines.slice(0, lines.lastIndexOf('\n', unclosed) + 1);
  }
}

/**
 * The excerpt of a body known only by its opening, when the rest cannot change
 * it; else null: the text before what the rest may change is too short.
 */
export function openingExcerpt(opening: string): string | null {
  const text = plainText(settledLines(opening));
  return text.length >= EXCERPT_LENGTH ? cut(text, EXCERPT_LENGTH) : null;
}

/** True when the text holds any character of the Arabic block (U+0600 to U+06FF). */
export function hasArabic(text: string): boolean {
  return /[\u0600-\u06FF]/.test(text);
}

/** A note's excerpt for its card; null while only the opening of its body is known and that does not settle it. */
export function listExcerpt(note: Note): string | null {
  const known = knownExcerpt(note);
  if (known !== undefined) return known;
  return bodyExcerpt(note.body, note.partial === true);
}

/** The card excerpt of a body, or of its opening only when `partial` (null when that does not settle it). */
export function bodyExcerpt(body: string, partial: boolean): string | null {
  return partial ? openingExcerpt(body) : excerpt(body);
}
