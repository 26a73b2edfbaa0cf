// Reads of the controller that the sidebar's sections share, memoised per
// controller so that each is derived once per change of the library.
import { useStore } from 'zustand';
import type { Note } from '../../model';
import { useController } from '../context';
import type { Controller } from '../controller';
import { buildTree, type NotebookTree } from '../notebooks';
import { createCounter, type SidebarCounts } from './derive';

interface Derived {
  counts: (notes: readonly Note[]) => SidebarCounts;
  tree: (folders: readonly string[]) => NotebookTree;
}

const perController = new WeakMap<Controller, Derived>();

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((item, i) => item === b[i]);
}

/** The tree of a folder list; the same object while the list has the same folders. */
function createTreeBuilder(): (folders: readonly string[]) => NotebookTree {
  let lastFolders: readonly string[] | null = null;
  let last: NotebookTree | null = null;
  return (folders) => {
    if (last && lastFolders && (folders === lastFolders || sameList(folders, lastFolders))) {
      lastFolders = folders;
      return last;
    }
    lastFolders = folders;
    last = buildTree(folders);
    return last;
  };
}

function derived(controller: Controller): Derived {
  let found = perController.get(controller);
  if (!found) {
    found = { counts: createCounter(), tree: createTreeBuilder() };
    perController.set(controller, found);
  }
  return found;
}

/** A part of the sidebar's counts (the first screen's while it is up); re-renders only when that part changes. */
export function useCounts<T>(pick: (counts: SidebarCounts) => T): T {
  const controller = useController();
  const d = derived(controller);
  return useStore(controller, (app) => pick(app.firstScreen?.counts ?? d.counts(app.notes)));
}

export function useTree(): NotebookTree {
  const controller = useController();
  const d = derived(controller);
  return useStore(controller, (app) => d.tree(app.folders));
}
