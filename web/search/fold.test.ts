import { describe, expect, it } from 'vitest';
import { foldedTerms, foldForSearch, processTerm, TermCounts, tokenize } from './fold';

describe('foldForSearch', () => {
  it.each([
    ['Latin case', 'Hello WORLD', 'hello world'],
    ['non-Latin case, locale-independent', 'ÄÖÜ İstanbul Σ', 'äöü i̇stanbul σ'],
    ['alef with hamza above', 'أحمد', 'احمد'],
    ['alef with hamza below', 'إسلام', 'اسلام'],
    ['alef with madda', 'آمن', 'امن'],
    ['alef wasla', 'ٱلله', 'الله'],
    ['alef maksura to yeh', 'مستشفى', 'مستشفي'],
    ['teh marbuta to heh', 'مدرسة', 'مدرسه'],
    ['waw with hamza', 'مؤتمر', 'موتمر'],
    ['yeh with hamza', 'رئيس', 'رييس'],
    ['diacritics (fatha, damma, kasra, sukun, shadda, tanween)', 'مُحَمَّدٌ كِتَابًا قُلْ', 'محمد كتابا قل'],
    ['superscript alef', 'هٰذا', 'هذا'],
    ['tatweel', 'مـــدرســة', 'مدرسه'],
    ['marks and variants together', 'إِلَى الْمَدْرَسَةِ', 'الي المدرسه'],
    ['mixed scripts', 'Note عن الأمان', 'note عن الامان'],
    ['only marks', '\u064B\u0640\u0670', ''],
    ['plain Arabic stays', 'كتب', 'كتب'],
  ])('%s', (_name, input, expected) => {
    expect(foldForSearch(input)).toBe(expected);
  });
});

describe('tokenize', () => {
  it.each([
    ['spaces, tabs and line breaks', 'one  two\tthree\nfour', ['one', 'two', 'three', 'four']],
    ['Unicode whitespace', 'a\u00A0b\u2003c\u3000d', ['a', 'b', 'c', 'd']],
    ['hyphenated and dotted words', 'well-known file.name e.g.', ['well', 'known', 'file', 'name', 'e', 'g']],
    ['punctuation and symbols', '#tag (x) a+b=c $5 ~/path "q" → ok', ['tag', 'x', 'a', 'b', 'c', '5', 'path', 'q', 'ok']],
    ['Arabic punctuation', 'نعم، لا؛ ماذا؟', ['نعم', 'لا', 'ماذا']],
    ['emoji are symbols', 'fix🐛bug', ['fix', 'bug']],
    ['underscores are punctuation', 'snake_case', ['snake', 'case']],
    ['digits and apostrophes', "v2 don't", ['v2', 'don', 't']],
    ['nothing but separators', ' --- !!! ', []],
    ['empty', '', []],
  ])('%s', (_name, input, expected) => {
    expect(tokenize(input)).toEqual(expected);
  });

  it('splits any text exactly as a split at the separator class does', () => {
    const reference = (text: string) => text.split(/[\s\p{P}\p{S}]+/u).filter((piece) => piece !== '');
    // Every ASCII character, Arabic letters, marks and punctuation, other scripts, Unicode spaces,
    // emoji (surrogate pairs), astral letters and punctuation, and halves of pairs standing alone.
    const pool = [
      ...Array.from({ length: 128 }, (_, c) => String.fromCharCode(c)),
      ...'عربيةأإآىةؤئـًٌٍَُِّْ،؛؟٪۔'.split(''),
      ...'Ωδ日本語éß\u00a0\u2003\u3000\u200b\u2014\u201c\u2026€'.split(''),
      '🐛', '👍🏽', '𝐀', '𐄀', '\ud83d', '\udc1b',
    ];
    let seed = 7;
    const next = (n: number) => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff), seed % n);
    for (let run = 0; run < 500; run++) {
      const text = Array.from({ length: next(60) }, () => pool[next(pool.length)]).join('');
      expect(tokenize(text), JSON.stringify(text)).toEqual(reference(text));
    }
  });
});

describe('processTerm', () => {
  it.each([
    ['folds', 'Ãb', 'ãb'],
    ['drops a term of marks only', '\u064E\u0651', null],
    ['drops tatweel alone', '\u0640\u0640', null],
    ['keeps Arabic', 'الأمان', 'الامان'],
  ])('%s', (_name, input, expected) => {
    expect(processTerm(input)).toBe(expected);
  });
});

describe('foldedTerms', () => {
  it('gives exactly the split then the folding of each term, dropping the emptied ones', () => {
    const reference = (text: string) => tokenize(text).flatMap((term) => processTerm(term) ?? []);
    // Cased letters of several scripts (final sigma and dotted I fold by context or to two
    // characters), Arabic letters with their variants, marks and tatweel, separators, pairs.
    const pool = [
      ...'aZq09 .-_\n'.split(''),
      ...'ÄéßΣσςΟΔİıЖж'.split(''),
      ...'عربيةأإآىةؤئٱـًٌٍَُِّْٰ،؛؟'.split(''),
      ...'日本\u00a0\u200b€'.split(''),
      '🐛', '𝐀', '𐐀', '\ud83d',
    ];
    let seed = 11;
    const next = (n: number) => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff), seed % n);
    for (let run = 0; run < 1000; run++) {
      const text = Array.from({ length: next(40) }, () => pool[next(pool.length)]).join('');
      expect(foldedTerms(text), JSON.stringify(text)).toEqual(reference(text));
    }
    expect(foldedTerms('ΟΔΟΣ Ahmed أحمد ـــ مُحَمَّد')).toEqual(['οδος', 'ahmed', 'احمد', 'محمد']);
  });
});

describe('TermCounts', () => {
  const reference = (text: string) => {
    const counts = new Map<string, number>();
    for (const term of foldedTerms(text)) counts.set(term, (counts.get(term) ?? 0) + 1);
    return { terms: [...counts.keys()], counts: [...counts.values()] };
  };

  it('counts exactly the folded terms, in the order first met, however a term is spelled', () => {
    // Words written several ways that fold alike (case, alef and hamza forms, marks, tatweel,
    // final sigma, dotted I, astral letters), single characters of the same kinds, separators.
    const pool = [
      ...['Note', 'note', 'NOTE', 'nOte', 'أحمد', 'احمد', 'إحمد', 'مُحَمَّد', 'محمد', 'مـحـمـد', 'ΟΔΟΣ', 'οδος', 'οδοσ'],
      ...['İstanbul', 'i̇stanbul', 'Éclair', 'éclair', 'ÉCLAIR', '𐐀x', '𐐨x', '日本', 'ـــ', 'ًٌ', 'a', 'A', 'Z', 'ß', 'ẞ'],
      ...' . - \n _ 🐛 \u00a0'.split(' '),
      ...'aZq09ÄéßΣσςİıЖжعربيةأإآىةؤئٱـًٌَُّْٰ日€'.split(''),
      '\ud83d', '\udc1b',
    ];
    let seed = 5;
    const next = (n: number) => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff), seed % n);
    // One counter for every text: each count starts afresh.
    const counter = new TermCounts();
    for (let run = 0; run < 1000; run++) {
      const text = Array.from({ length: next(80) }, () => pool[next(pool.length)]).join(next(3) === 0 ? '' : ' ');
      const { terms, counts } = counter.count(text);
      expect({ terms: [...terms], counts: [...counts] }, JSON.stringify(text)).toEqual(reference(text));
    }
  });

  it('keeps counting right past its first table', () => {
    const text = Array.from({ length: 3000 }, (_, i) => `W${i % 700} w${(i * 7) % 900}`).join(' ');
    const { terms, counts } = new TermCounts().count(text);
    expect({ terms: [...terms], counts: [...counts] }).toEqual(reference(text));
  });
});
