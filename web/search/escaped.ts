// A note's body counted straight from the bytes the listing carries it in: its
// whole text as the host writes it inside a JSON string, UTF-8 with escapes.
// Decoding each text into a string before counting its terms took the search
// worker about as long as the counting (the browser's decoder is slow on mixed
// scripts); read this way, a note's text becomes a string only when something
// needs it whole (a removal, a retitling).
//
// One pass does what `noteBody`, then `TermCounts.count` and `textSum` do on the
// decoded text: CR LF read as LF, the front-matter block skipped, the body's
// terms counted and its sum taken. Anything the host never writes (a byte that is
// not UTF-8, an escape JSON does not know, a bare control character or quote)
// and a front-matter block never closed (the body is then the whole text, known
// only at its end) make the scan answer null: the caller decodes the text instead.
import { DROPPED, FOLDS_TO, HASH_PRIME, HASH_SEED, SEPARATES, TermCounts, WHOLE, separates, unitKind, unitsText } from './fold';

const SUM_SEED_1 = 0xdeadbeef;
const SUM_SEED_2 = 0x41c6ce57;
const SUM_PRIME_1 = 2654435761;
const SUM_PRIME_2 = 1597334677;
// Places in `EscapedBody.hashes`.
const TERM = 0;
const SUM_1 = 1;
const SUM_2 = 2;

function sumText(h1: number, h2: number, length: number): string {
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return `${length.toString(36)}.${(h1 >>> 0).toString(36)}.${(h2 >>> 0).toString(36)}`;
}

/** A sum of a text that tells two texts apart (64 bits and the length). */
export function textSum(text: string): string {
  let h1 = SUM_SEED_1;
  let h2 = SUM_SEED_2;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, SUM_PRIME_1);
    h2 = Math.imul(h2 ^ c, SUM_PRIME_2);
  }
  return sumText(h1, h2, text.length);
}

// Where the scan is in the text: the opening `---\n` being matched, the block (up to a line
// opening with `---`), the line breaks opening the body, the body.
const OPENING = [0x2d, 0x2d, 0x2d, 0x0a];
const OPEN = 0;
const BLOCK = 1;
const LEAD = 2;
const BODY = 3;

const HEX = new Int8Array(128).fill(-1);
for (let d = 0; d < 16; d++) {
  HEX['0123456789abcdef'.charCodeAt(d)] = d;
  HEX['0123456789ABCDEF'.charCodeAt(d)] = d;
}

// The kind (`unitKind`) of each ASCII unit, and which bytes stand for themselves inside a JSON
// string (no escape, no control character, no quote): the bulk of most notes.
const ASCII_KIND = Int32Array.from({ length: 128 }, (_, unit) => unitKind(unit));
const PLAIN = Uint8Array.from({ length: 128 }, (_, b) => (b >= 0x20 && b !== 0x22 && b !== 0x5c ? 1 : 0));

/** The unit of a JSON escape's letter (`\n`, `\"`…); -1 for `u` and any other. */
const ESCAPED = new Int32Array(128).fill(-1);
for (const [letter, unit] of [['"', 0x22], ['\\', 0x5c], ['/', 0x2f], ['b', 8], ['f', 12], ['n', 10], ['r', 13], ['t', 9]] as const) {
  ESCAPED[letter.charCodeAt(0)] = unit;
}

/**
 * Counts bodies from their escaped bytes into `counter` (refilled by each `count`). The state of
 * one scan lives in fields, so the steps stay small functions the engine can fold into the loop.
 */
export class EscapedBody {
  readonly counter = new TermCounts();
  // The term being read: its units as written and as folded letter by letter.
  private written = new Uint16Array(64);
  private folded = new Uint16Array(64);
  private writtenLength = 0;
  private foldedLength = 0;
  // The term's hash and the body's two sums: 32-bit values kept in a typed array, where updating
  // them allocates nothing (as fields, most of their values would be boxed numbers).
  private readonly hashes = new Int32Array(3);
  private open = false;
  private whole = false;
  // A high surrogate waiting for its other half (-1: none).
  private high = -1;
  private phase = OPEN;
  private matched = 0;
  private length = 0;

  /**
   * Counts the terms of the body of the text held escaped in `bytes` (a JSON string's
   * inside); answers the body's `textSum`, or null when the text cannot be read so.
   */
  count(bytes: Uint8Array): string | null {
    this.counter.reset();
    this.open = false;
    this.high = -1;
    this.phase = OPEN;
    this.matched = 0;
    this.hashes[SUM_1] = SUM_SEED_1;
    this.hashes[SUM_2] = SUM_SEED_2;
    this.length = 0;
    let cr = false;
    const n = bytes.length;
    for (let i = 0; i < n; ) {
      const b = bytes[i]!;
      if (b < 0x80 && PLAIN[b] === 1 && this.phase === BODY && !cr && this.high < 0) {
        i = this.plainRun(bytes, i);
        continue;
      }
      let unit: number;
      let low = -1;
      if (b < 0x80) {
        if (b === 0x5c) {
          const letter = i + 1 < n ? bytes[i + 1]! : 0;
          if (letter === 0x75) {
            if (i + 6 > n) return null;
            const d1 = hexAt(bytes, i + 2);
            const d2 = hexAt(bytes, i + 3);
            const d3 = hexAt(bytes, i + 4);
            const d4 = hexAt(bytes, i + 5);
            if ((d1 | d2 | d3 | d4) < 0) return null;
            unit = (d1 << 12) | (d2 << 8) | (d3 << 4) | d4;
            i += 6;
          } else {
            unit = letter < 0x80 ? ESCAPED[letter]! : -1;
            if (unit < 0) return null;
            i += 2;
          }
        } else if (b < 0x20 || b === 0x22) {
          return null;
        } else {
          unit = b;
          i++;
        }
      } else if (b < 0xc2) {
        return null;
      } else if (b < 0xe0) {
        const c1 = i + 1 < n ? bytes[i + 1]! : 0;
        if ((c1 & 0xc0) !== 0x80) return null;
        unit = ((b & 0x1f) << 6) | (c1 & 0x3f);
        i += 2;
      } else if (b < 0xf0) {
        const c1 = i + 1 < n ? bytes[i + 1]! : 0;
        const c2 = i + 2 < n ? bytes[i + 2]! : 0;
        // No overlong forms, no surrogates.
        if ((c1 & 0xc0) !== 0x80 || (c2 & 0xc0) !== 0x80 || (b === 0xe0 && c1 < 0xa0) || (b === 0xed && c1 >= 0xa0)) return null;
        unit = ((b & 0x0f) << 12) | ((c1 & 0x3f) << 6) | (c2 & 0x3f);
        i += 3;
      } else if (b < 0xf5) {
        const c1 = i + 1 < n ? bytes[i + 1]! : 0;
        const c2 = i + 2 < n ? bytes[i + 2]! : 0;
        const c3 = i + 3 < n ? bytes[i + 3]! : 0;
        // No overlong forms, nothing past U+10FFFF.
        if ((c1 & 0xc0) !== 0x80 || (c2 & 0xc0) !== 0x80 || (c3 & 0xc0) !== 0x80 || (b === 0xf0 && c1 < 0x90) || (b === 0xf4 && c1 >= 0x90)) return null;
        const codePoint = ((b & 0x07) << 18) | ((c1 & 0x3f) << 12) | ((c2 & 0x3f) << 6) | (c3 & 0x3f);
        unit = 0xd800 + ((codePoint - 0x10000) >> 10);
        low = 0xdc00 + ((codePoint - 0x10000) & 0x3ff);
        i += 4;
      } else {
        return null;
      }
      // CR LF is read as LF; a CR alone stays.
      if (cr) {
        cr = false;
        if (unit === 0x0a) {
          this.unit(0x0a);
          continue;
        }
        this.unit(0x0d);
      }
      if (unit === 0x0d) {
        cr = true;
        continue;
      }
      this.unit(unit);
      if (low >= 0) this.unit(low);
    }
    if (cr) this.unit(0x0d);
    switch (this.phase) {
      case BLOCK:
        return null;
      case OPEN:
        // Shorter than an opening: all of it is the body.
        this.phase = BODY;
        for (let k = 0; k < this.matched; k++) this.bodyUnit(OPENING[k]!);
        break;
    }
    if (this.high >= 0) this.termUnit(this.high, this.high + FOLDS_TO);
    if (this.open) this.endTerm();
    return sumText(this.hashes[SUM_1]!, this.hashes[SUM_2]!, this.length);
  }

  /**
   * What `bodyUnit` does for each unit, for the run of plain ASCII bytes from `from`, with the
   * scan's state in locals for the run; answers where the run ends. Most of a note is such runs.
   */
  private plainRun(bytes: Uint8Array, from: number): number {
    const hashes = this.hashes;
    let sum1 = hashes[SUM_1]!;
    let sum2 = hashes[SUM_2]!;
    let term = hashes[TERM]!;
    let open = this.open;
    let whole = this.whole;
    let writtenLength = this.writtenLength;
    let foldedLength = this.foldedLength;
    let written = this.written;
    let folded = this.folded;
    const n = bytes.length;
    let i = from;
    for (; i < n; i++) {
      const unit = bytes[i]!;
      if (unit >= 0x80 || PLAIN[unit] === 0) break;
      sum1 = Math.imul(sum1 ^ unit, SUM_PRIME_1);
      sum2 = Math.imul(sum2 ^ unit, SUM_PRIME_2);
      const kind = ASCII_KIND[unit]!;
      if (kind === SEPARATES) {
        if (open) {
          this.whole = whole;
          this.writtenLength = writtenLength;
          this.foldedLength = foldedLength;
          hashes[TERM] = term;
          this.endTerm();
          open = false;
        }
        continue;
      }
      if (!open) {
        open = true;
        term = HASH_SEED;
        writtenLength = 0;
        foldedLength = 0;
        whole = false;
      }
      if (writtenLength + 2 > written.length) {
        this.writtenLength = writtenLength;
        this.foldedLength = foldedLength;
        this.grow();
        written = this.written;
        folded = this.folded;
      }
      written[writtenLength++] = unit;
      if (kind >= FOLDS_TO) {
        const letter = kind - FOLDS_TO;
        folded[foldedLength++] = letter;
        term = Math.imul(term ^ letter, HASH_PRIME);
      } else if (kind !== DROPPED) {
        whole = true;
      }
    }
    hashes[SUM_1] = sum1;
    hashes[SUM_2] = sum2;
    hashes[TERM] = term;
    this.length += i - from;
    this.open = open;
    this.whole = whole;
    this.writtenLength = writtenLength;
    this.foldedLength = foldedLength;
    return i;
  }

  // One unit of the text, CR LF already read as LF: `noteBody`'s split, as the units come.
  private unit(unit: number) {
    const { phase } = this;
    if (phase === BODY) {
      this.bodyUnit(unit);
    } else if (phase === OPEN) {
      if (unit === OPENING[this.matched]) {
        if (++this.matched === OPENING.length) {
          this.phase = BLOCK;
          this.matched = 0;
        }
        return;
      }
      // No front matter: everything is the body, from the first unit.
      this.phase = BODY;
      for (let k = 0; k < this.matched; k++) this.bodyUnit(OPENING[k]!);
      this.bodyUnit(unit);
    } else if (phase === BLOCK) {
      // The block closes at the first `\n---` after the opening line.
      const matched = this.matched;
      if (unit === 0x0a) this.matched = 1;
      else if (unit === 0x2d && matched >= 1) {
        if (++this.matched === 4) this.phase = LEAD;
      } else this.matched = 0;
    } else if (unit !== 0x0a) {
      this.phase = BODY;
      this.bodyUnit(unit);
    }
  }

  // One unit of the body: summed, then split into terms (a surrogate pair as one character).
  private bodyUnit(unit: number) {
    const hashes = this.hashes;
    hashes[SUM_1] = Math.imul(hashes[SUM_1]! ^ unit, SUM_PRIME_1);
    hashes[SUM_2] = Math.imul(hashes[SUM_2]! ^ unit, SUM_PRIME_2);
    this.length++;
    const high = this.high;
    if (high >= 0) {
      this.high = -1;
      if (unit >= 0xdc00 && unit <= 0xdfff) {
        const codePoint = ((high - 0xd800) << 10) + (unit - 0xdc00) + 0x10000;
        if (separates(codePoint)) {
          if (this.open) this.endTerm();
        } else {
          this.termUnit(high, WHOLE);
          this.written[this.writtenLength++] = unit;
        }
        return;
      }
      // Half of a pair, standing alone: a character of a term, as it is.
      this.termUnit(high, high + FOLDS_TO);
    }
    if (unit >= 0xd800 && unit <= 0xdbff) this.high = unit;
    else this.termUnit(unit, unitKind(unit));
  }

  private termUnit(unit: number, kind: number) {
    if (kind === SEPARATES) {
      if (this.open) this.endTerm();
      return;
    }
    if (!this.open) {
      this.open = true;
      this.hashes[TERM] = HASH_SEED;
      this.writtenLength = 0;
      this.foldedLength = 0;
      this.whole = false;
    }
    // Room for this unit and the other half of a pair.
    if (this.writtenLength + 2 > this.written.length) this.grow();
    this.written[this.writtenLength++] = unit;
    if (kind >= FOLDS_TO) {
      const folded = kind - FOLDS_TO;
      this.folded[this.foldedLength++] = folded;
      this.hashes[TERM] = Math.imul(this.hashes[TERM]! ^ folded, HASH_PRIME);
    } else if (kind !== DROPPED) {
      this.whole = true;
    }
  }

  private endTerm() {
    this.open = false;
    if (this.whole) this.counter.addWhole(unitsText(this.written, this.writtenLength));
    else if (this.foldedLength > 0) this.counter.addUnits(this.folded, this.foldedLength, this.hashes[TERM]!);
  }

  private grow() {
    const written = new Uint16Array(this.written.length * 2);
    written.set(this.written);
    this.written = written;
    const folded = new Uint16Array(this.folded.length * 2);
    folded.set(this.folded);
    this.folded = folded;
  }
}

function hexAt(bytes: Uint8Array, at: number): number {
  const b = bytes[at]!;
  return b < 0x80 ? HEX[b]! : -1;
}
