import { describe, expect, it } from 'vitest';
import { foldForSearch, processTerm, tokenize } from './fold';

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
