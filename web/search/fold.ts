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

/** Whether a code point separates terms. */
export function separates(codePoint: number): boolean {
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

// What each UTF-16 unit is to the count's scan, filled as units are first met: 0 not met yet,
// SEPARATES, PAIR (a high surrogate: the pair is looked at whole), WHOLE (a term holding it takes
// the whole folding: final sigma lower-cases by its neighbours, dotted capital I to two units),
// DROPPED (marks, tatweel), else the unit it folds to on its own plus FOLDS_TO.
const UNIT = new Int32Array(0x10000);
export const SEPARATES = 1;
export const PAIR = 2;
export const WHOLE = 3;
export const DROPPED = 4;
export const FOLDS_TO = 5;

/** What a UTF-16 unit is to a count's scan (see `UNIT`). */
export function unitKind(unit: number): number {
  const kind = UNIT[unit]!;
  return kind === 0 ? learnUnit(unit) : kind;
}

function learnUnit(unit: number): number {
  let kind: number;
  if (unit >= 0xd800 && unit <= 0xdbff) kind = PAIR;
  else if (separates(unit)) kind = SEPARATES;
  else if (unit === 0x3a3) kind = WHOLE;
  else {
    const alone = foldForSearch(String.fromCharCode(unit));
    kind = alone.length > 1 ? WHOLE : alone === '' ? DROPPED : alone.charCodeAt(0) + FOLDS_TO;
  }
  UNIT[unit] = kind;
  return kind;
}

/**
 * The distinct terms `foldedTerms` gives of a text, each with how often it occurs, in the order
 * first met; `count` refills it. Filling the index spends most of its time splitting and counting,
 * so a term is folded and hashed as it is scanned, and counted without being cut out of the text:
 * only a term not met before in the text becomes a string of its own.
 */
export class TermCounts {
  /** The distinct terms, in the order first met. */
  readonly terms: string[] = [];
  /** How often each of `terms` occurs. */
  readonly counts: number[] = [];
  private hashes: number[] = [];
  // Open addressing: each slot holds a term's place in `terms` plus one, 0 when free.
  private slots = new Int32Array(256);
  private used: number[] = [];

  count(text: string): this {
    this.clear();
    let start = -1;
    // The folded term so far: its hash and length, whether it is the text as it stands, and
    // whether it needs the whole folding (a character outside the BMP or one that folds by context).
    let hash = 0;
    let length = 0;
    let same = true;
    let whole = false;
    for (let i = 0; i < text.length; i++) {
      const unit = text.charCodeAt(i);
      let kind = UNIT[unit]!;
      if (kind === 0) kind = learnUnit(unit);
      let width = 1;
      if (kind === PAIR) {
        const low = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
        if (low >= 0xdc00 && low <= 0xdfff) {
          kind = separates(((unit - 0xd800) << 10) + (low - 0xdc00) + 0x10000) ? SEPARATES : WHOLE;
          width = 2;
        } else {
          // Half of a pair, standing alone: a character of a term, as it is.
          kind = unit + FOLDS_TO;
        }
      }
      if (kind === SEPARATES) {
        if (start >= 0) this.end(text, start, i, hash, length, same, whole);
        start = -1;
      } else {
        if (start < 0) {
          start = i;
          hash = HASH_SEED;
          length = 0;
          same = true;
          whole = false;
        }
        if (kind >= FOLDS_TO) {
          const folded = kind - FOLDS_TO;
          if (folded !== unit) same = false;
          hash = Math.imul(hash ^ folded, HASH_PRIME);
          length++;
        } else if (kind === DROPPED) same = false;
        else whole = true;
      }
      i += width - 1;
    }
    if (start >= 0) this.end(text, start, text.length, hash, length, same, whole);
    return this;
  }

  /** Starts a count fed one term at a time (`addUnits`, `addWhole`), as a scan of another encoding does. */
  reset(): this {
    this.clear();
    return this;
  }

  /** Counts a term folded letter by letter: `folded` up to `length`, its units hashed from `HASH_SEED` by `HASH_PRIME`. */
  addUnits(folded: Uint16Array, length: number, hash: number): void {
    const { slots, terms } = this;
    const mask = slots.length - 1;
    for (let slot = hash & mask; ; slot = (slot + 1) & mask) {
      const at = slots[slot]! - 1;
      if (at < 0) {
        this.insert(slot, this.interned(folded, length, hash), hash);
        return;
      }
      if (this.hashes[at] === hash && sameUnits(folded, length, terms[at]!)) {
        this.counts[at]!++;
        return;
      }
    }
  }

  // The one string of a term made from units, kept across counts: most terms recur from note to
  // note, and making each one's string anew was a good part of a count.
  private internSlots = new Int32Array(4096);
  private internTerms: string[] = [];
  private internHashes: number[] = [];

  private interned(folded: Uint16Array, length: number, hash: number): string {
    const mask = this.internSlots.length - 1;
    let slot = hash & mask;
    for (let at = this.internSlots[slot]! - 1; at >= 0; slot = (slot + 1) & mask, at = this.internSlots[slot]! - 1) {
      if (this.internHashes[at] === hash && sameUnits(folded, length, this.internTerms[at]!)) return this.internTerms[at]!;
    }
    const term = unitsText(folded, length);
    // A bound on what is kept: past it, start afresh.
    if (this.internTerms.length >= INTERNED) {
      this.internSlots.fill(0);
      this.internTerms.length = 0;
      this.internHashes.length = 0;
      return term;
    }
    this.internTerms.push(term);
    this.internHashes.push(hash);
    this.internSlots[slot] = this.internTerms.length;
    if (this.internTerms.length * 2 > this.internSlots.length) {
      const slots = new Int32Array(this.internSlots.length * 2);
      const wider = slots.length - 1;
      for (let at = 0; at < this.internHashes.length; at++) {
        let free = this.internHashes[at]! & wider;
        while (slots[free] !== 0) free = (free + 1) & wider;
        slots[free] = at + 1;
      }
      this.internSlots = slots;
    }
    return term;
  }

  /** Counts a term that takes the whole folding, as written (dropped when that empties it). */
  addWhole(term: string): void {
    this.addFolded(foldForSearch(term));
  }

  private clear() {
    for (const slot of this.used) this.slots[slot] = 0;
    this.used.length = 0;
    this.terms.length = 0;
    this.counts.length = 0;
    this.hashes.length = 0;
  }

  // The term `text` holds from `start` to `end`, folded letter by letter to `length` units
  // hashing to `hash` (unless `whole`); `same` when that leaves it as it stands.
  private end(text: string, start: number, end: number, hash: number, length: number, same: boolean, whole: boolean) {
    if (whole) {
      this.addFolded(foldForSearch(text.slice(start, end)));
      return;
    }
    // Nothing left once folded (marks only): dropped, as the folding drops it.
    if (length === 0) return;
    const { slots, terms } = this;
    const mask = slots.length - 1;
    for (let slot = hash & mask; ; slot = (slot + 1) & mask) {
      const at = slots[slot]! - 1;
      if (at < 0) {
        const term = text.slice(start, end);
        this.insert(slot, same ? term : foldForSearch(term), hash);
        return;
      }
      if (this.hashes[at] !== hash) continue;
      const known = terms[at]!;
      if (known.length !== length) continue;
      let equal = true;
      if (same) {
        for (let j = 0; j < length; j++) {
          if (text.charCodeAt(start + j) !== known.charCodeAt(j)) {
            equal = false;
            break;
          }
        }
      } else {
        for (let j = start, k = 0; j < end; j++) {
          const unit = text.charCodeAt(j);
          const kind = UNIT[unit]!;
          if (kind === DROPPED) continue;
          // (A term that is not folded whole holds no pair: a high surrogate in it stands alone.)
          if ((kind === PAIR ? unit : kind - FOLDS_TO) !== known.charCodeAt(k++)) {
            equal = false;
            break;
          }
        }
      }
      if (equal) {
        this.counts[at]!++;
        return;
      }
    }
  }

  private addFolded(term: string) {
    if (term === '') return;
    let hash = HASH_SEED;
    for (let j = 0; j < term.length; j++) hash = Math.imul(hash ^ term.charCodeAt(j), HASH_PRIME);
    const { slots } = this;
    const mask = slots.length - 1;
    for (let slot = hash & mask; ; slot = (slot + 1) & mask) {
      const at = slots[slot]! - 1;
      if (at < 0) {
        this.insert(slot, term, hash);
        return;
      }
      if (this.hashes[at] === hash && this.terms[at] === term) {
        this.counts[at]!++;
        return;
      }
    }
  }

  private insert(slot: number, term: string, hash: number) {
    this.terms.push(term);
    this.counts.push(1);
    this.hashes.push(hash);
    this.slots[slot] = this.terms.length;
    this.used.push(slot);
    // At most half full, so probes stay short.
    if (this.terms.length * 2 > this.slots.length) this.grow();
  }

  private grow() {
    const slots = new Int32Array(this.slots.length * 2);
    const mask = slots.length - 1;
    this.used.length = 0;
    for (let at = 0; at < this.hashes.length; at++) {
      let slot = this.hashes[at]! & mask;
      while (slots[slot] !== 0) slot = (slot + 1) & mask;
      slots[slot] = at + 1;
      this.used.push(slot);
    }
    this.slots = slots;
  }
}

// FNV-1a over the folded term's UTF-16 units: a term scanned and a folded string hash alike.
export const HASH_SEED = 0x811c9dc5 | 0;
export const HASH_PRIME = 0x01000193;

/** How many terms a count keeps the strings of (`TermCounts.interned`). */
const INTERNED = 1 << 20;

function sameUnits(units: Uint16Array, length: number, text: string): boolean {
  if (text.length !== length) return false;
  for (let j = 0; j < length; j++) if (units[j] !== text.charCodeAt(j)) return false;
  return true;
}

/** The text of `units` up to `length`. */
export function unitsText(units: Uint16Array, length: number): string {
  // An argument list of a few thousand is safe everywhere; longer terms (a pasted blob) go in pieces.
  if (length <= 4096) return String.fromCharCode.apply(null, units.subarray(0, length) as unknown as number[]);
  let text = '';
  for (let at = 0; at < length; at += 4096) text += String.fromCharCode.apply(null, units.subarray(at, Math.min(length, at + 4096)) as unknown as number[]);
  return text;
}

/** A term as the index keeps it: folded, or null (dropped) when nothing is left. */
export function processTerm(term: string): string | null {
  const folded = foldForSearch(term);
  return folded === '' ? null : folded;
}
