// The index's options and the two ways to fill one: all at once from a note
// list (`buildSearchIndex`), or kept up to date document by document
// (`SearchIndexStore`, which the search worker runs). Both answer queries
// through `searchRels`, so their answers can be compared one for one.
import MiniSearch, { type Options, type SearchResult } from 'minisearch';
import { foldedTerms } from './fold';

/** What the index holds of a note. */
export interface SearchDoc {
  rel: string;
  title: string;
  body: string;
  tagText: string;
  /** The time of the file `body` is the whole text of, when known to be. */
  fileMs?: number;
}

/** A note the page holds by its head only: the index finds its body by its file's time. */
export interface HeadDoc {
  rel: string;
  title: string;
  tagText: string;
  modifiedMs: number;
  body?: undefined;
}

/**
 * A note whose title or tags changed while its body stayed the one last sent whole: the index
 * keeps that body, so it does not cross to the worker again on every keystroke in a title.
 */
export interface RetitledDoc {
  rel: string;
  title: string;
  tagText: string;
  keptBody: true;
  fileMs?: number;
  body?: undefined;
}

/** The note fields a document is made from. */
export interface Indexable {
  rel: string;
  title: string;
  body: string;
  tags: readonly string[];
  /** Only the opening of `body` is known (see the model's Note). */
  partial?: true;
  modifiedMs?: number;
}

export function toSearchDoc(note: Indexable): SearchDoc {
  return { rel: note.rel, title: note.title, body: note.body, tagText: note.tags.join(' ') };
}

type FileTimeOf = (note: Indexable) => number | undefined;

function withFileTime<T extends { fileMs?: number }>(doc: T, note: Indexable, fileTimeOf?: FileTimeOf): T {
  const fileMs = fileTimeOf?.(note);
  if (fileMs !== undefined) doc.fileMs = fileMs;
  return doc;
}

/**
 * What the page sends of a note: the whole document, or its head's fields when that is all it
 * holds, or (`keptBody`) its title and tags alone when the worker has its body already.
 */
export function toIndexDoc(note: Indexable, fileTimeOf?: FileTimeOf, keptBody = false): SearchDoc | HeadDoc | RetitledDoc {
  if (keptBody) return withFileTime<RetitledDoc>({ rel: note.rel, title: note.title, tagText: note.tags.join(' '), keptBody: true }, note, fileTimeOf);
  if (!note.partial) return withFileTime(toSearchDoc(note), note, fileTimeOf);
  return { rel: note.rel, title: note.title, tagText: note.tags.join(' '), modifiedMs: note.modifiedMs ?? 0 };
}

export const SEARCH_OPTIONS: Options<SearchDoc> = {
  idField: 'rel',
  fields: ['title', 'body', 'tagText'],
  // Terms come out of the split folded (the split and `processTerm` in one pass), so there is
  // nothing left to do per term.
  tokenize: (text) => foldedTerms(text),
  processTerm: (term) => term,
  searchOptions: {
    prefix: true,
    fuzzy: 0.15,
    boost: { title: 3, tagText: 2 },
  },
};

/** How many hits the palette shows. */
export const HIT_LIMIT = 8;

/** A fresh index over the notes, filled with all of them. */
export function buildSearchIndex(notes: readonly Indexable[]): MiniSearch<SearchDoc> {
  const index = new MiniSearch<SearchDoc>(SEARCH_OPTIONS);
  index.addAll(notes.map(toSearchDoc));
  return index;
}

// Scores are sums of floating-point terms whose order, and the running field
// length averages, depend on the order documents came and went. Two indexes
// over the same notes can therefore differ in the last bits: scores are
// compared at 12 significant digits, and equal ones are ordered by rel.
const roughly = (score: number) => Number(score.toPrecision(12));

export function rankResults(results: readonly SearchResult[]): SearchResult[] {
  return results
    .map((result) => ({ result, key: roughly(result.score) }))
    .sort((a, b) => b.key - a.key || (a.result.id < b.result.id ? -1 : a.result.id > b.result.id ? 1 : 0))
    .map(({ result }) => result);
}

/** The rels of the best hits for a query, best first; at most `limit`. */
export function searchRels(index: MiniSearch<SearchDoc>, query: string, limit = HIT_LIMIT): string[] {
  const trimmed = query.trim();
  if (trimmed === '') return [];
  return rankResults(index.search(trimmed))
    .slice(0, limit)
    .map((result) => result.id as string);
}
