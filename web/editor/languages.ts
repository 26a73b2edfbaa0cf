// Languages of fenced code: found in the catalogue by name or alias, loaded
// on first use, and shared by every editor view of the page.
import { Compartment, type Extension } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { LanguageDescription, type LanguageSupport } from '@codemirror/language';
import { languages as listed } from '@codemirror/language-data';

/**
 * `list` with each description starting its load in a task of its own. The
 * parser asks for a fence's language while it parses, in a slice of time of its
 * own; a load started there would put the module's request and its preloads
 * into that slice, past its end.
 */
export function loadingApart(list: readonly LanguageDescription[]): LanguageDescription[] {
  return list.map((d) =>
    LanguageDescription.of({
      name: d.name,
      // Given back as they are: a description adds its own name to its aliases.
      alias: d.alias.filter((alias) => alias !== d.name.toLowerCase()),
      extensions: d.extensions,
      filename: d.filename,
      load: () => new Promise<void>((resolve) => setTimeout(resolve, 0)).then(() => d.load()),
    }),
  );
}

const catalogue = loadingApart(listed);

/** Loaded supports by language name; an empty list while its loader runs. */
const loaded = new Map<string, LanguageSupport[]>();
const views = new Set<EditorView>();

/** The slot every view carries for the supports loaded so far. */
export const languageSlot = new Compartment();

function supports(): Extension[] {
  return [...loaded.values()].flat();
}

/** The slot's extension for a new view, holding every support loaded so far. */
export function loadedLanguages(): Extension {
  return languageSlot.of(supports());
}

export function joinRegistry(view: EditorView): void {
  views.add(view);
}

export function leaveRegistry(view: EditorView): void {
  views.delete(view);
}

const WORD = /[\p{L}\p{N}_]/u;

/** Whether `name` stands in `word` at `at` as the rules for short names want: not glued to letters, digits or `_`. */
function standsAlone(word: string, at: number, length: number): boolean {
  const before = word[at - 1];
  const after = word[at + length];
  return !(before !== undefined && WORD.test(before)) && !(after !== undefined && WORD.test(after));
}

function containsName(word: string, name: string): boolean {
  if (name.length === 0) return false;
  if (name.length > 2) return word.includes(name);
  for (let at = word.indexOf(name); at >= 0; at = word.indexOf(name, at + 1)) {
    if (standsAlone(word, at, name.length)) return true;
  }
  return false;
}

const names = (d: LanguageDescription) => [d.name, ...d.alias].map((n) => n.toLowerCase());

/**
 * The catalogued language a fence's first info word names: by name or alias,
 * else the first one a name or alias of which the word contains (one or two
 * characters only as a word of their own). File extensions play no part.
 */
export function findLanguage(word: string, list: readonly LanguageDescription[] = catalogue): LanguageDescription | null {
  const w = word.toLowerCase();
  if (!w) return null;
  return list.find((d) => names(d).includes(w)) ?? list.find((d) => names(d).some((n) => containsName(w, n))) ?? null;
}

let reconfiguring = false;

/** At most this long after a load do the views have its support. */
const RECONFIGURE_WITHIN_MS = 500;

/**
 * Hands every view the supports loaded so far, once the page is next idle, together.
 * A fence's highlighting needs only the parser, which has its language as soon as it
 * loads; the supports add their extras (completion, closing tags). Loads end at no set
 * time, the first often just after a page's first view is placed, and reconfiguring
 * a view then forced its first layout into the same task.
 */
function reconfigureSoon(): void {
  if (reconfiguring) return;
  reconfiguring = true;
  const run = () => {
    reconfiguring = false;
    const now = supports();
    const effect = languageSlot.reconfigure(now);
    for (const view of views) if (!sameSupports(languageSlot.get(view.state), now)) view.dispatch({ effects: effect });
  };
  if (typeof requestIdleCallback === 'function') requestIdleCallback(run, { timeout: RECONFIGURE_WITHIN_MS });
  else setTimeout(run, 0);
}

// A view made after a load has that support from the start: not made again for nothing.
function sameSupports(held: Extension | undefined, now: Extension[]): boolean {
  return Array.isArray(held) && held.length === now.length && held.every((support, i) => support === now[i]);
}

function load(description: LanguageDescription): void {
  const { name } = description;
  if (loaded.has(name)) return;
  loaded.set(name, []);
  description.load().then(
    (support) => {
      loaded.set(name, [support]);
      reconfigureSoon();
    },
    // Tried again the next time a fence names it.
    () => loaded.delete(name),
  );
}

/** The resolver the Markdown parser calls with a fence's info text. */
export function resolveCodeLanguage(info: string): LanguageDescription | null {
  const word = info.trim().split(/\s+/, 1)[0] ?? '';
  const description = findLanguage(word);
  if (description) load(description);
  return description;
}
