// The search index kept up to date one document at a time: a changed note is
// taken out with its old text and added with its new one, never the whole
// list again. It answers exactly as a fresh index of the same notes would.
import MiniSearch from 'minisearch';
import { SEARCH_OPTIONS, searchRels, type SearchDoc } from './options';

/** One batch of changes: documents added or replaced, and rels taken out. */
export interface IndexChanges {
  upsert: readonly SearchDoc[];
  remove: readonly string[];
}

const same = (a: SearchDoc, b: SearchDoc) => a.title === b.title && a.body === b.body && a.tagText === b.tagText;

export class SearchIndexStore {
  private index = new MiniSearch<SearchDoc>(SEARCH_OPTIONS);
  // MiniSearch takes a document out by its text, so the text indexed is kept.
  private docs = new Map<string, SearchDoc>();

  get size(): number {
    return this.docs.size;
  }

  apply({ upsert, remove }: IndexChanges): void {
    for (const rel of remove) {
      const old = this.docs.get(rel);
      if (!old) continue;
      this.index.remove(old);
      this.docs.delete(rel);
    }
    for (const doc of upsert) {
      const old = this.docs.get(doc.rel);
      if (old) {
        if (same(old, doc)) continue;
        this.index.remove(old);
      }
      // Keep only the indexed fields (a note record may carry more).
      const kept: SearchDoc = { rel: doc.rel, title: doc.title, body: doc.body, tagText: doc.tagText };
      this.index.add(kept);
      this.docs.set(doc.rel, kept);
    }
  }

  search(query: string, limit?: number): string[] {
    return searchRels(this.index, query, limit);
  }
}
