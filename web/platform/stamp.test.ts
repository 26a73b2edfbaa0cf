import { describe, expect, it } from 'vitest';
import { libraryStamp } from './stamp';

const stamp = (notes: [string, number][], folders: string[]) =>
  libraryStamp(notes.length, (i) => notes[i][0], (i) => notes[i][1], folders);

describe('libraryStamp', () => {
  it('is the stamp the host makes of the same library', () => {
    // The host's test of store::library_stamp lists this library.
    expect(stamp([['دفتر/ب.md', 1_700_000_001_000]], ['empty', 'دفتر'])).toBe('1-c1c999117837cd39');
  });

  it('changes with any note, time, order or folder', () => {
    const notes: [string, number][] = [
      ['a.md', 1],
      ['nb/b.md', 2],
    ];
    const base = stamp(notes, ['nb']);
    const others = [
      stamp([['a.md', 1], ['nb/b.md', 3]], ['nb']),
      stamp([['nb/b.md', 2], ['a.md', 1]], ['nb']),
      stamp([['a.md', 1]], ['nb']),
      stamp(notes, ['nb', 'x']),
      stamp([['a.md1', 1], ['nb/b.md', 2]], ['nb']),
      stamp([['a.md', 11], ['nb/b.md', 2]], ['nb']),
    ];
    expect(new Set([base, ...others]).size).toBe(others.length + 1);
    expect(stamp(notes, ['nb'])).toBe(base);
  });
});

describe('libraryStamp over every kind of character', () => {
  it('hashes the UTF-8 bytes the encoder makes', () => {
    // One note per text, against the same hash of the encoder's own bytes.
    const bytesStamp = (rel: string) => {
      let a = 0x811c9dc5;
      let b = 0x050c5d1f;
      for (const byte of [...new TextEncoder().encode(rel), 0, ...new TextEncoder().encode('7'), 0x0a, 0x02]) {
        a = Math.imul(a ^ byte, 0x01000193);
        b = Math.imul(b ^ byte, 0x5bd1e995);
      }
      return `1-${(a >>> 0).toString(16).padStart(8, '0')}${(b >>> 0).toString(16).padStart(8, '0')}`;
    };
    for (const rel of ['plain.md', 'é/ß.md', 'دفتر/ملاحظة.md', '日本/語.md', 'emoji 😀.md', 'lone \ud800 half.md', 'end \udc00.md']) {
      expect(stamp([[rel, 7]], []), rel).toBe(bytesStamp(rel));
    }
  });
});
