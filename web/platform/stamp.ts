// The stamp of a library: how many notes, and a hash of every note's rel and file
// time in listing order, then of its folders. The host makes the same stamp from
// a walk that reads no note (see store::library_stamp), so a first screen saved
// with the stamp of the listing it was made from is drawn only while the library
// is that very one.
import { nextTask } from './paint';

/**
 * Makes a stamp note by note, so that a large library's is made over several
 * tasks. Two 32-bit FNV-1a lanes with different multipliers, over UTF-8 bytes
 * made here: an encoder's call per text, or a string per time, would cost more
 * than the hash itself.
 */
export class StampMaker {
  private a = 0x811c9dc5;
  private b = 0x050c5d1f;
  private count = 0;
  private readonly digits = new Uint8Array(24);

  private byte(byte: number): void {
    this.a = Math.imul(this.a ^ byte, 0x01000193);
    this.b = Math.imul(this.b ^ byte, 0x5bd1e995);
  }

  private text(text: string): void {
    for (let i = 0; i < text.length; i++) {
      let c = text.charCodeAt(i);
      if (c < 0x80) {
        this.byte(c);
        continue;
      }
      if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.length) {
        const low = text.charCodeAt(i + 1);
        if (low >= 0xdc00 && low < 0xe000) {
          c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
          i++;
        }
      }
      // A lone surrogate is written as the encoder writes it: U+FFFD.
      if (c >= 0xd800 && c < 0xe000) c = 0xfffd;
      if (c < 0x800) {
        this.byte(0xc0 | (c >> 6));
      } else if (c < 0x10000) {
        this.byte(0xe0 | (c >> 12));
        this.byte(0x80 | ((c >> 6) & 0x3f));
      } else {
        this.byte(0xf0 | (c >> 18));
        this.byte(0x80 | ((c >> 12) & 0x3f));
        this.byte(0x80 | ((c >> 6) & 0x3f));
      }
      this.byte(0x80 | (c & 0x3f));
    }
  }

  /** The decimal digits of a file time (a whole number of milliseconds). */
  private number(n: number): void {
    if (!Number.isSafeInteger(n) || n < 0) {
      this.text(String(n));
      return;
    }
    let at = this.digits.length;
    do {
      this.digits[--at] = 0x30 + (n % 10);
      n = Math.floor(n / 10);
    } while (n > 0);
    for (; at < this.digits.length; at++) this.byte(this.digits[at]);
  }

  note(rel: string, time: number): void {
    this.text(rel);
    this.byte(0);
    this.number(time);
    this.byte(0x0a);
    this.count++;
  }

  /** The stamp, once every note is in: with the sorted `folders`. */
  finish(folders: readonly string[]): string {
    this.byte(0x02);
    for (const folder of folders) {
      this.text(folder);
      this.byte(0x0a);
    }
    const hex = (n: number) => (n >>> 0).toString(16).padStart(8, '0');
    return `${this.count}-${hex(this.a)}${hex(this.b)}`;
  }
}

// Notes stamped in one task by `stampInSteps`: a few milliseconds.
const NOTES_PER_TASK = 10_000;

/** The same stamp as `libraryStamp`, made over tasks of its own, so a large library's stands in the way of nothing. */
export async function stampInSteps(count: number, relAt: (i: number) => string, timeAt: (i: number) => number, folders: readonly string[]): Promise<string> {
  const maker = new StampMaker();
  for (let i = 0; i < count; i++) {
    if (i > 0 && i % NOTES_PER_TASK === 0) await nextTask();
    maker.note(relAt(i), timeAt(i));
  }
  return maker.finish(folders);
}

/** The stamp of the notes `0 … count-1` (in listing order) with their rels and file times, and the sorted `folders`. */
export function libraryStamp(count: number, relAt: (i: number) => string, timeAt: (i: number) => number, folders: readonly string[]): string {
  const maker = new StampMaker();
  for (let i = 0; i < count; i++) maker.note(relAt(i), timeAt(i));
  return maker.finish(folders);
}
