// Importing files as notes: the controller's part of it. Every chosen file is
// read and created one after another; failures skip that file.
import { displayName, localTimestamp, serializeNote, slugify } from '../model';
import { openFileDialog } from '../platform';
import type { Bridge } from './bridge';
import { countNotes, type View } from './select';

export interface ImportingActions {
  importFiles(): Promise<void>;
}

interface ImportingDeps {
  get(): {
    selectedNotebook: string | null;
    view: View;
    flushSave(): Promise<void>;
    reload(select?: string | null): Promise<unknown>;
    showToast(text: string): void;
  };
  set(patch: { view: View; selected: ReadonlySet<string> }): void;
  bridge: Pick<Bridge, 'readText' | 'createNote'>;
  /** Asks for the files; null when nothing was chosen. */
  chooseFiles?: () => Promise<string[] | null>;
}

/** Where imported notes go: the chosen notebook, the snippets or templates view's folder, else the inbox. */
export function importTarget(selectedNotebook: string | null, view: View): string {
  if (selectedNotebook) return selectedNotebook;
  return view === 'snippets' || view === 'templates' ? view : 'inbox';
}

export function importingSlice({ get, set, bridge, chooseFiles }: ImportingDeps): ImportingActions {
  const choose =
    chooseFiles ??
    (() => openFileDialog({ multiple: true, filters: [{ name: 'Markdown or HTML', extensions: ['md', 'markdown', 'txt', 'html', 'htm'] }] }));
  return {
    async importFiles() {
      let paths: string[] | null;
      try {
        paths = await choose();
      } catch {
        paths = null;
      }
      if (!paths || paths.length === 0) return;
      await get().flushSave();
      const { parseImportedFile } = await import('../exchange');
      const target = importTarget(get().selectedNotebook, get().view);
      let last: string | null = null;
      let count = 0;
      for (const path of paths) {
        try {
          const parsed = parseImportedFile(path, await bridge.readText(path));
          const now = localTimestamp();
          const content =
            parsed.frontMatter ??
            serializeNote({ title: parsed.title, body: parsed.body, status: 'active', tags: [], pinned: false, created: now, updated: now });
          last = await bridge.createNote(target, slugify(parsed.title), content);
          count++;
        } catch {
          // this file is skipped; the count says how many made it
        }
      }
      if (get().view === 'trash' || get().view === 'pinned') set({ view: 'all', selected: new Set() });
      await get().reload(last);
      get().showToast(count === 0 ? 'Nothing imported' : `Imported ${countNotes(count)} into ${displayName(target)}`);
    },
  };
}
