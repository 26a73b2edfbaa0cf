// The notebooks whose children are hidden: kept in memory and in local storage,
// so the tree opens the way it was left.
import { useStore } from 'zustand';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { browserStorage, type KeyValueStorage } from '../../settings';
import { COLLAPSED_KEY, parseCollapsed } from '../notebooks';

export type CollapsedStore = StoreApi<ReadonlySet<string>> & { toggle(rel: string): void };

export function createCollapsed(storage: KeyValueStorage | null = browserStorage()): CollapsedStore {
  let stored: string | null = null;
  try {
    stored = storage?.getItem(COLLAPSED_KEY) ?? null;
  } catch {
    // unreadable: every notebook starts expanded
  }
  const store = createStore<ReadonlySet<string>>(() => parseCollapsed(stored));
  return Object.assign(store, {
    toggle(rel: string) {
      const next = new Set(store.getState());
      if (!next.delete(rel)) next.add(rel);
      store.setState(next, true);
      try {
        storage?.setItem(COLLAPSED_KEY, JSON.stringify([...next]));
      } catch {
        // the set still holds for this session
      }
    },
  });
}

export const collapsedStore: CollapsedStore = createCollapsed();

export const useCollapsed = (): ReadonlySet<string> => useStore(collapsedStore);
