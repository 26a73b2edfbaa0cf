import { describe, expect, it } from 'vitest';
import { findLanguage } from './languages';

describe('fence languages', () => {
  it.each([
    ['js', 'JavaScript'],
    ['JS', 'JavaScript'],
    ['python', 'Python'],
    ['py', null], // only a file extension
    ['ts', 'TypeScript'],
    ['c++', 'C++'],
    ['rust-lang', 'Rust'], // a longer name contained in the word
    ['javascript-react', 'Java'], // the first in catalogue order wins
    ['nosuchlanguage', null],
    ['', null],
  ])('%s → %s', (word, name) => {
    expect(findLanguage(word)?.name ?? null).toBe(name);
  });

  it('counts a one- or two-character name inside a word only where it stands alone', () => {
    const list = [
      { name: 'Cee', alias: ['c'], extensions: [] },
      { name: 'Arr', alias: ['r'], extensions: [] },
    ] as unknown as Parameters<typeof findLanguage>[1];
    expect(findLanguage('word', list)).toBeNull();
    expect(findLanguage('c-like', list)?.name).toBe('Cee');
    expect(findLanguage('lang.r', list)?.name).toBe('Arr');
  });
});
