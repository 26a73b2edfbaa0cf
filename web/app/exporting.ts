// Exporting the open note: the controller's part of it. HTML and Markdown go to a file the
// user picks; PDF goes through the print layer, which the workspace shows and prints.
import type { ExportIo, ExportKind } from '../exchange';
import type { Note } from '../model';
import { saveFileDialog } from '../platform';
import { getSettings as liveSettings } from '../settings';
import type { Bridge } from './bridge';

/** One print: a new record each time, so printing the same note twice prints twice. */
export interface PrintContent {
  html: string;
}

export interface ExportingState {
  /** What the print layer holds while a print is under way. */
  printContent: PrintContent | null;
}

export interface ExportingActions {
  exportNote(kind: ExportKind): Promise<void>;
  /** Empties the print layer (the print dialog has closed). */
  clearPrint(): void;
}

/** The settings an export reads. */
export interface ExportSettings {
  mermaid: boolean;
  math: boolean;
  emoji: boolean;
  codeLineNumbers: boolean;
}

interface ExportingDeps {
  get(): {
    current: Note | null;
    currentRel: string | null;
    rootPath: string;
    flushSave(): Promise<void>;
    showToast(text: string): void;
  };
  set(patch: Partial<ExportingState>): void;
  bridge: Pick<Bridge, 'saveText'>;
  errorText(reason: unknown): string;
  settings?: () => ExportSettings;
  closeExportMenu?: () => void;
  chooseSavePath?: ExportIo['chooseSavePath'];
}

export function exportingSlice({ get, set, bridge, errorText, settings = liveSettings, closeExportMenu, chooseSavePath = saveFileDialog }: ExportingDeps): ExportingState & ExportingActions {
  const openNote = () => {
    const { current, currentRel } = get();
    return current !== null && !current.partial && current.rel === currentRel ? current : null;
  };
  return {
    printContent: null,

    async exportNote(kind) {
      closeExportMenu?.();
      if (openNote() === null) return;
      try {
        await get().flushSave();
        const note = openNote();
        if (note === null) return;
        const { mermaid, math, emoji, codeLineNumbers } = settings();
        const flags = { mermaid, math, emoji };
        const io = { chooseSavePath, saveText: (path: string, content: string) => bridge.saveText(path, content) };
        // The renderer and the converters load with the first export, not with the window.
        const { exportHtml, exportMarkdown, printHtml } = await import('../exchange');
        if (kind === 'html') {
          if (await exportHtml(note, flags, { ...io, lineNumbers: codeLineNumbers })) get().showToast('Exported as HTML');
        } else if (kind === 'md') {
          if (await exportMarkdown(note, io)) get().showToast('Exported as Markdown');
        } else {
          set({ printContent: { html: await printHtml(note, flags, get().rootPath, codeLineNumbers) } });
        }
      } catch (reason) {
        get().showToast('Export failed: ' + errorText(reason));
      }
    },

    clearPrint() {
      set({ printContent: null });
    },
  };
}
