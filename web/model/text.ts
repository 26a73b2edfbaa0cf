// Text helpers for notes: file-name slugs, list excerpts and the Arabic-script test.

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

/** Plain text of a body for the note list: at most 120 characters, possibly empty. */
export function excerpt(body: string): string {
  const text = body
    .replace(/```[\s\S]*?```/g, ' ')
    .replace(/^[^\S\n]*[-*+][^\S\n]+\[[ xX]\][^\S\n]*/gm, '')
    .replace(/^#+[^\S\n]*/gm, '')
    .replace(/\[!(?:note|tip|important|warning|caution)\]/gi, '')
    .replace(/!\[[^\]\n]*\]\([^)\n]*\)/g, '')
    .replace(/[*_`>\-[\]]/g, '')
    .replace(/\s+/g, ' ')
    .trim();
  return cut(text, 120);
}

/** True when the text holds any character of the Arabic block (U+0600 to U+06FF). */
export function hasArabic(text: string): boolean {
  return /[\u0600-\u06FF]/.test(text);
}
