import { describe, expect, it } from 'vitest';
import { EscapedBody, textSum } from './escaped';
import { TermCounts } from './fold';
import { noteBody } from '../model/note';

const utf8 = new TextEncoder();

/** The text as the host writes it inside a JSON string: UTF-8, with JSON's escapes. */
const hostBytes = (text: string) => utf8.encode(JSON.stringify(text).slice(1, -1));
/** The same text with every character past ASCII, and `/`, escaped as well: a writer may. */
const escapedBytes = (text: string) =>
  utf8.encode(
    JSON.stringify(text)
      .slice(1, -1)
      .replace(/[^\x00-\x7f]|\//g, (c) => (c === '/' ? '\\/' : `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`)),
  );

function expected(text: string) {
  const body = noteBody(text);
  const { terms, counts } = new TermCounts().count(body);
  return { sum: textSum(body), terms: [...terms], counts: [...counts] };
}

function scanned(scan: EscapedBody, bytes: Uint8Array) {
  const sum = scan.count(bytes);
  return { sum, terms: [...scan.counter.terms], counts: [...scan.counter.counts] };
}

// A block is never closed when the text opens one and no line after its opening starts with `---`.
const neverClosed = (text: string) => {
  const source = text.replace(/\r\n/g, '\n');
  return source.startsWith('---\n') && source.indexOf('\n---', 4) < 0;
};

describe('EscapedBody', () => {
  it('counts and sums the body exactly as the decoded text gives it', () => {
    // Front-matter openings and closings, CR and LF alone and in pairs, words written several
    // ways that fold alike, marks, astral letters and emoji, halves of pairs, escapes JSON makes.
    const pool = [
      '---', '---\n', '---\r\n', '\n---', '\r\n---\r\n', '-', '\n', '\r', '\r\n', ' ', '.', 'title: x\n',
      'Note', 'NOTE', 'note', 'أحمد', 'احمد', 'مُحَمَّد', 'ـــ', 'ًٌ', 'ΟΔΟΣ', 'İstanbul', 'Éclair', 'ß',
      '𐐀x', '𐐨x', '🐛', '👍🏽', '\ud83d', '\udc1b', '"', '\\', '/', '\t', '\u0000', '\u001f', '\u007f', '\u2028', '日本',
    ];
    let seed = 3;
    const next = (n: number) => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff), Math.floor((seed / 0x80000000) * n));
    const scan = new EscapedBody();
    let closed = 0;
    for (let run = 0; run < 3000; run++) {
      const opening = ['', '', '---\n', '---\r\n'][next(4)];
      const text = opening + Array.from({ length: next(40) }, () => pool[next(pool.length)]).join(next(2) ? '' : ' ');
      for (const bytes of [hostBytes(text), escapedBytes(text)]) {
        if (neverClosed(text)) expect(scan.count(bytes), JSON.stringify(text)).toBeNull();
        else expect(scanned(scan, bytes), JSON.stringify(text)).toEqual(expected(text));
      }
      if (noteBody(text) !== text.replace(/\r\n/g, '\n')) closed++;
    }
    // The runs went through closed blocks too, not only texts without one.
    expect(closed).toBeGreaterThan(300);
  });

  it('counts a whole note, long terms and many distinct ones', () => {
    const text = `---\r\ntitle: Plan\r\ntags: [a]\r\n---\r\n\r\n# Plan\r\n${'word'.repeat(5000)} ${Array.from({ length: 2000 }, (_, i) => `w${i}`).join(' ')} مدرسة`;
    expect(scanned(new EscapedBody(), hostBytes(text))).toEqual(expected(text));
  });

  it('refuses bytes the host never writes', () => {
    const scan = new EscapedBody();
    const bytes = (...parts: (string | number[])[]) =>
      Uint8Array.from(parts.flatMap((part) => (typeof part === 'string' ? [...utf8.encode(part)] : part)));
    const cases: [string, Uint8Array][] = [
      ['a byte that opens nothing', bytes('a', [0xff], 'b')],
      ['a continuation alone', bytes('a', [0x80])],
      ['an overlong form', bytes([0xc0, 0x80])],
      ['an overlong three-byte form', bytes([0xe0, 0x80, 0x80])],
      ['a surrogate in UTF-8', bytes([0xed, 0xa0, 0x80])],
      ['past U+10FFFF', bytes([0xf4, 0x90, 0x80, 0x80])],
      ['a sequence cut short', bytes('a', [0xe2, 0x82])],
      ['an escape JSON does not know', bytes('a\\x')],
      ['an escape cut short', bytes('a\\u00')],
      ['a \\u escape that is not hex', bytes('\\u00g1')],
      ['a backslash at the end', bytes('a\\')],
      ['a bare control character', bytes('a\nb')],
      ['a bare quote', bytes('a"b')],
    ];
    for (const [name, input] of cases) expect(scan.count(input), name).toBeNull();
    // And reads the next text as ever.
    expect(scanned(scan, hostBytes('fine text'))).toEqual(expected('fine text'));
  });
});
