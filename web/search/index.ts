// Search: the folding shared by index, queries and the command filter, the
// index kept in a worker, and the command palette.
export { foldForSearch, tokenize, processTerm } from './fold';
export { buildSearchIndex, searchRels, rankResults, toSearchDoc, SEARCH_OPTIONS, HIT_LIMIT, type SearchDoc, type Indexable } from './options';
export { SearchIndexStore, type IndexChanges } from './store';
export { createSearchClient, type SearchClient, type SearchPort, type Scheduler } from './client';
export { workerPort, inProcessPort } from './port';
export { CommandPalette, type CommandPaletteProps, type PaletteIndex } from './CommandPalette';
export { paletteRows, recentNotes, moveHighlight, RECENT_LIMIT, type PaletteCommand, type PaletteNote, type PaletteRow } from './palette';
