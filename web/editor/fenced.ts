// Completion inside fenced code: whatever the fence's language offers at the
// caret, else the words of the document.
import { completeAnyWord, completeFromList, type Completion, type CompletionContext, type CompletionResult, type CompletionSource } from '@codemirror/autocomplete';
import { codeContext } from './codeContext';

type LanguageSource = CompletionSource | readonly (string | Completion)[];

/** Answers at once outside code blocks, so ordinary typing never leaves a query pending. */
export function fencedCodeSource(context: CompletionContext): CompletionResult | null | Promise<CompletionResult | null> {
  if (codeContext(context.state, context.pos) !== 'block') return null;
  return fromLanguage(context);
}

async function fromLanguage(context: CompletionContext): Promise<CompletionResult | null> {
  for (const data of context.state.languageDataAt<LanguageSource>('autocomplete', context.pos)) {
    const source: CompletionSource = typeof data === 'function' ? data : completeFromList(data as readonly (string | Completion)[]);
    try {
      const result = await source(context);
      if (result && result.options.length > 0) return result;
    } catch {
      // a language's source that fails offers nothing; the next one may
    }
  }
  return completeAnyWord(context);
}
