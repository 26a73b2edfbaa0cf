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
  if (!ARABIC.test(text)) return lower;
  return lower.replace(REMOVED, '').replace(VARIANTS, (c) => SPELLINGS[c]);
}

// What separates terms: whitespace, punctuation and symbols. A note is split in one pass over its
// characters, each looked up in a table filled as characters are first met (a split with the
// class as a regular expression takes several times longer, and splitting is most of indexing).
const SEPARATOR = /^[\s\p{P}\p{S}]$/u;
const BMP_KIND = new Uint8Array(0x10000); // 0 not met yet, 1 separator, 2 part of a term

function separates(codePoint: number): boolean {
  if (codePoint >= 0x10000) return SEPARATOR.test(String.fromCodePoint(codePoint));
  let kind = BMP_KIND[codePoint];
  if (kind === 0) BMP_KIND[codePoint] = kind = SEPARATOR.test(String.fromCharCode(codePoint)) ? 1 : 2;
  return kind === 1;
}

// The characters below U+0700 that folding leaves as they are (lower-case letters, digits, plain
// Arabic letters): a term made only of them is its own folded form.
const KEPT = new Uint8Array(0x700);
for (let c = 0; c < 0x700; c++) {
  const ch = String.fromCharCode(c);
  KEPT[c] = foldForSearch(ch) === ch ? 1 : 0;
}

// The split, with each term folded or not. Folded, a term of characters folding keeps is taken
// as sliced; only the others go through `foldForSearch`, and those it empties are dropped.
function split(text: string, fold: boolean): string[] {
  const terms: string[] = [];
  let start = -1;
  let plain = true;
  const take = (end: number) => {
    const term = text.slice(start, end);
    if (!fold || plain) terms.push(term);
    else {
      const folded = foldForSearch(term);
      if (folded !== '') terms.push(folded);
    }
  };
  for (let i = 0; i < text.length; ) {
    let codePoint = text.charCodeAt(i);
    let width = 1;
    if (codePoint >= 0xd800 && codePoint <= 0xdbff && i + 1 < text.length) {
      const low = text.charCodeAt(i + 1);
      if (low >= 0xdc00 && low <= 0xdfff) {
        codePoint = ((codePoint - 0xd800) << 10) + (low - 0xdc00) + 0x10000;
        width = 2;
      }
    }
    if (separates(codePoint)) {
      if (start >= 0) take(i);
      start = -1;
    } else {
      if (start < 0) {
        start = i;
        plain = true;
      }
      if (plain && (codePoint >= 0x700 || KEPT[codePoint] === 0)) plain = false;
    }
    i += width;
  }
  if (start >= 0) take(text.length);
  return terms;
}

/** Splits a text at every run of whitespace, punctuation and symbols; no empty pieces. */
export function tokenize(text: string): string[] {
  return split(text, false);
}

/**
 * The terms the index keeps of a text: `tokenize` then `processTerm`, in one pass (filling the
 * index spends most of its time here, and most terms need no folding).
 */
export function foldedTerms(text: string): string[] {
  return split(text, true);
}

/** A term as the index keeps it: folded, or null (dropped) when nothing is left. */
export function processTerm(term: string): string | null {
  const folded = foldForSearch(term);
  return folded === '' ? null : folded;
}
