import { LanguageDescription, LanguageSupport, StreamLanguage } from '@codemirror/language';
import { describe, expect, it, vi } from 'vitest';
import { findLanguage, loadingApart } from './languages';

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

  it('starts a language\'s load in a task after the one that asks for it, once, with the same support', async () => {
    const support = new LanguageSupport(StreamLanguage.define({ token: (stream) => (stream.skipToEnd(), null) }));
    const load = vi.fn(() => Promise.resolve(support));
    const original = LanguageDescription.of({ name: 'Lang', alias: ['lg'], extensions: ['lg'], filename: /^Langfile$/, load });
    const [apart] = loadingApart([original]);
    expect([apart.name, apart.alias, apart.extensions, apart.filename]).toEqual([original.name, original.alias, original.extensions, original.filename]);
    const loaded = apart.load();
    void apart.load();
    expect(load).not.toHaveBeenCalled();
    expect(await loaded).toBe(support);
    expect(load).toHaveBeenCalledTimes(1);
  });
});
