// The editor's extension stack, in the order that decides precedence, and the
// slots that settings reconfigure in place.
import { autocompletion } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { markdown, markdownLanguage } from '@codemirror/lang-markdown';
import { syntaxHighlighting } from '@codemirror/language';
import { openSearchPanel, search, searchKeymap } from '@codemirror/search';
import { Compartment, type Extension } from '@codemirror/state';
import { drawSelection, EditorView, highlightActiveLine, highlightActiveLineGutter, keymap, lineNumbers } from '@codemirror/view';
import { lineDirection } from './direction';
import { fencedCodeSource } from './fenced';
import { wrapSpec } from './format';
import { highlightStyle } from './highlight';
import { imageDrops, type ImageHandler } from './images';
import { loadedLanguages, resolveCodeLanguage } from './languages';
import { optionIcon, slashSource, type UserSnippet } from './slash';
import { tableEditing } from './tables';

export type Snippet = UserSnippet;

/** What the stack reads at the moment of use, so the editor never needs rebuilding for it. */
export interface LiveInputs {
  onChange(text: string): void;
  snippets(): readonly Snippet[];
  slash(): boolean;
  onImage(): ImageHandler | undefined;
}

export const lineNumberSlot = new Compartment();
export const wrapSlot = new Compartment();

export const lineNumberExtension = (on: boolean): Extension => (on ? [lineNumbers(), highlightActiveLineGutter()] : []);
export const wrapExtension = (on: boolean): Extension => (on ? EditorView.lineWrapping : []);

const wrapCommand = (before: string) => (view: EditorView) => {
  view.dispatch(wrapSpec(view.state, before));
  return true;
};

/** Set on the transactions that replace the text from outside: they are not reported as edits. */
export const fromOutside = 'outside';

export function editorExtensions(live: LiveInputs, settings: { lineNumbers: boolean; wrap: boolean }): Extension[] {
  return [
    lineNumberSlot.of(lineNumberExtension(settings.lineNumbers)),
    highlightActiveLine(),
    drawSelection(),
    history(),
    tableEditing(),
    search({ top: true }),
    keymap.of([
      ...searchKeymap,
      { key: 'Mod-h', run: openSearchPanel },
      // The toolbar's tooltips name these keys.
      { key: 'Mod-b', run: wrapCommand('**') },
      { key: 'Mod-i', run: wrapCommand('_') },
      ...defaultKeymap,
      ...historyKeymap,
      indentWithTab,
    ]),
    imageDrops(() => live.onImage()),
    markdown({ base: markdownLanguage, codeLanguages: resolveCodeLanguage }),
    syntaxHighlighting(highlightStyle),
    loadedLanguages(),
    autocompletion({
      override: [slashSource(() => live.slash(), () => live.snippets()), fencedCodeSource],
      activateOnTyping: true,
      icons: false,
      closeOnBlur: true,
      maxRenderedOptions: 60,
      addToOptions: [optionIcon],
    }),
    wrapSlot.of(wrapExtension(settings.wrap)),
    lineDirection(),
    EditorView.contentAttributes.of({ 'aria-label': 'Note text', 'data-testid': 'body' }),
    EditorView.updateListener.of((update) => {
      if (update.docChanged && !update.transactions.every((tr) => tr.isUserEvent(fromOutside))) live.onChange(update.state.doc.toString());
    }),
  ];
}
