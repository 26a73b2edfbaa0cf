// The one text normalisation of search: index terms, query terms and the
// palette's command filter all pass through `foldForSearch`, so a word
// matches whatever case, Arabic marks or alef, yeh, teh marbuta and hamza
// spellings either side used.

// Arabic marks (fathatan to sukun), superscript alef and tatweel are removed.
const REMOVED = /[\u064B-\u0652\u0670\u0640]/g;
const SPELLINGS: Record<string, string> = {
  '\u0623': '\u0627', // alef with hamza above
  '\u0625': '\u0627', // alef with hamza below
  '\u0622': '\u0627', // alef with madda above
  '\u0671': '\u0627', // alef wasla
  '\u0649': '\u064A', // alef maksura
  '\u0629': '\u0647', // teh marbuta
  '\u0624': '\u0648', // waw with hamza above
  '\u0626': '\u064A', // yeh with hamza above
};
const VARIANTS = /[\u0622\u0623\u0624\u0625\u0626\u0629\u0649\u0671]/g;
// Every character the steps after lower-casing touch lies in this block.
const ARABIC = /[\u0622-\u0671]/;

/** Lower-cases the text and folds Arabic marks and spelling variants away. */
export function foldForSearch(text: string): string {
  const lower = text.toLowerCase();
  // Most terms hold no Arabic at all: they need nothing past the lower case.
  if (!ARABIC.test(lower)) return lower;
  return lower.replace(REMOVED, '').replace(VARIANTS, (c) => SPELLINGS[c]);
}

const SEPARATORS = /[\s\p{P}\p{S}]+/u;

/** Splits a text at every run of whitespace, punctuation and symbols; no empty pieces. */
export function tokenize(text: string): string[] {
  return text.split(SEPARATORS).filter((piece) => piece !== '');
}

/** A term as the index keeps it: folded, or null (dropped) when nothing is left. */
export function processTerm(term: string): string | null {
  const folded = foldForSearch(term);
  return folded === '' ? null : folded;
}
