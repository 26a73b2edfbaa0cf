// The palette's commands, in their fixed order, each shown only when it can
// run. Features that arrive later (settings, history, export, import, sync,
// backup) are looked up as optional controller operations: their commands
// appear by themselves once the controller offers them.
import type { ExportKind } from '../../exchange';
import { displayName, isTrashed, type Note } from '../../model';
import type { PaletteCommand } from '../../search';
import type { App } from '../controller';
import { lastSegment } from '../notebooks';

export type { ExportKind };

/** Operations the palette runs when the controller has them. */
export interface OptionalOperations {
  openSettings(section: 'general' | 'themes'): void;
  openHistory(): void;
  exportNote(kind: ExportKind): unknown;
  importFiles(): unknown;
  syncNow(): unknown;
  /** Takes a backup now; answers the backup's name. */
  runBackup(): Promise<string>;
}

/** What the commands act on besides the controller's own operations. */
export interface CommandContext {
  app: App & Partial<OptionalOperations>;
  theme: 'light' | 'dark';
  cycleMode(): void;
  toggleTheme(): void;
  /** Opens the notebook picker to move the open note. */
  pickNotebookFor(note: Note): void;
  /** Starts multi-selection in the note list. */
  startSelecting(): void;
  /** Runs a step later (the editor's find panel opens once the palette is gone). */
  later(run: () => void, ms: number): void;
}

export const FIND_DELAY_MS = 30;

export function paletteCommands(context: CommandContext): PaletteCommand[] {
  const { app } = context;
  const open = app.current;
  const editable = open !== null && !isTrashed(open);
  const list: (PaletteCommand | false)[] = [
    { id: 'new', label: 'New note', hint: 'Ctrl N', icon: 'plus', run: () => void app.newNote() },
    { id: 'devlog', label: "Open today's dev log", hint: 'Ctrl Shift D', icon: 'code', run: () => void app.openDevLog() },
    { id: 'mode', label: 'Switch Write / Split / Read', hint: 'Ctrl \\', icon: 'eye', run: context.cycleMode },
    {
      id: 'theme',
      label: context.theme === 'dark' ? 'Switch to light mode' : 'Switch to dark mode',
      hint: 'Ctrl Shift L',
      icon: context.theme === 'dark' ? 'sun' : 'moon',
      run: context.toggleTheme,
    },
    { id: 'notebook', label: 'New notebook', icon: 'book', run: () => app.setCreatingUnder('') },
    app.selectedNotebook !== null && {
      id: 'sub-notebook',
      label: 'New sub-notebook in ' + displayName(lastSegment(app.selectedNotebook)),
      icon: 'book',
      run: () => app.setCreatingUnder(app.selectedNotebook),
    },
    { id: 'folder', label: 'Open notes folder in Explorer', icon: 'folder', run: () => void app.openNotesFolder() },
    typeof app.openSettings === 'function' && { id: 'settings', label: 'Settings', hint: 'Ctrl ,', icon: 'gear', run: () => app.openSettings!('general') },
    typeof app.openSettings === 'function' && { id: 'themes', label: 'Change theme', icon: 'palette', run: () => app.openSettings!('themes') },
    ...(['html', 'md', 'pdf'] as const).map(
      (kind) =>
        open !== null &&
        typeof app.exportNote === 'function' && {
          id: `exp-${kind}`,
          label: `Export note as ${kind === 'html' ? 'HTML' : kind === 'md' ? 'Markdown' : 'PDF'}`,
          icon: 'share',
          run: () => void app.exportNote!(kind),
        },
    ),
    editable && { id: 'move', label: 'Move note to…', icon: 'move', run: () => context.pickNotebookFor(open) },
    editable && typeof app.openHistory === 'function' && { id: 'history', label: 'Note history', icon: 'history', run: () => app.openHistory!() },
    editable && {
      id: 'find',
      label: 'Find / replace in note',
      hint: 'Ctrl F',
      icon: 'search',
      run: () => context.later(() => app.editor?.find?.(), FIND_DELAY_MS),
    },
    { id: 'select', label: 'Select notes', icon: 'select', run: context.startSelecting },
    typeof app.syncNow === 'function' && { id: 'sync', label: 'Sync now', icon: 'sync', run: () => void app.syncNow!() },
    typeof app.importFiles === 'function' && { id: 'import', label: 'Import Markdown or HTML files', icon: 'archive', run: () => void app.importFiles!() },
    typeof app.runBackup === 'function' && {
      id: 'backup',
      label: 'Back up notes now',
      icon: 'archive',
      run: () =>
        void app.runBackup!().then(
          (name) => app.showToast('Backup saved: ' + name),
          (reason) => app.showToast('Backup failed: ' + (reason instanceof Error ? reason.message : String(reason))),
        ),
    },
    ...app.notes
      .filter((note) => note.notebook === 'templates')
      .map((template) => ({
        id: 'tpl-' + template.rel,
        label: 'New note from template: ' + template.title,
        icon: 'template',
        run: () => void app.newFromTemplate(template.rel),
      })),
  ];
  return list.filter((command): command is PaletteCommand => command !== false);
}
