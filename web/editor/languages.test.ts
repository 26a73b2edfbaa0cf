import { LanguageDescription, LanguageSupport, StreamLanguage } from '@codemirror/language';
import { EditorState, type TransactionSpec } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { findLanguage, joinRegistry, languageSlot, leaveRegistry, loadedLanguages, loadingApart, resolveCodeLanguage } from './languages';

afterEach(() => {
  vi.unstubAllGlobals();
});

/** A stand-in for a view: its state and what it was dispatched. */
function viewOf() {
  const view = {
    state: EditorState.create({ extensions: loadedLanguages() }),
    dispatch: vi.fn((spec: TransactionSpec) => {
      view.state = view.state.update(spec).state;
    }),
  };
  return view;
}
const supportsOf = (state: EditorState) => languageSlot.get(state) as unknown[];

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

  it('hands the views the supports loaded meanwhile together, when the page is next idle, and none a view has', async () => {
    const idle: (() => void)[] = [];
    vi.stubGlobal('requestIdleCallback', (run: () => void) => idle.push(run));
    const early = viewOf();
    joinRegistry(early as unknown as EditorView);
    resolveCodeLanguage('json');
    resolveCodeLanguage('css extra words');
    await vi.waitFor(() => expect(supportsOf(viewOf().state)).toHaveLength(2), { timeout: 5000 });
    // Both loads wait for one idle turn; nothing was reconfigured meanwhile.
    expect(idle).toHaveLength(1);
    expect(early.dispatch).not.toHaveBeenCalled();
    const late = viewOf();
    joinRegistry(late as unknown as EditorView);
    idle[0]();
    expect(early.dispatch).toHaveBeenCalledTimes(1);
    expect(supportsOf(early.state)).toEqual(supportsOf(late.state));
    expect(late.dispatch).not.toHaveBeenCalled();
    leaveRegistry(early as unknown as EditorView);
    leaveRegistry(late as unknown as EditorView);
  });
});
