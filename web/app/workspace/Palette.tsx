// The palette as the window mounts it: the notes outside the trash, the
// search index kept by the controller, and the application's commands.
import { useMemo } from 'react';
import { isTrashed } from '../../model';
import { CommandPalette, type PaletteIndex } from '../../search';
import { toggleTheme, useTheme } from '../../styles';
import { useApp, useController } from '../context';
import { openPicker } from '../notelist';
import { paletteCommands, type CommandContext } from './commands';
import { useWorkspace, useWorkspaceStore } from './store';

export function Palette() {
  const open = useWorkspace((s) => s.paletteOpen);
  return open ? <OpenPalette /> : null;
}

function OpenPalette() {
  const controller = useController();
  const workspace = useWorkspaceStore();
  const theme = useTheme();
  const app = useApp((s) => s);
  const notes = useMemo(() => app.notes.filter((note) => !isTrashed(note)), [app.notes]);
  const index: PaletteIndex = useMemo(() => ({ ready: app.searchReady, version: app.searchVersion, search: app.searchNotes }), [app.searchReady, app.searchVersion, app.searchNotes]);
  const commands = useMemo(() => {
    const context: CommandContext = {
      app,
      theme,
      cycleMode: () => workspace.getState().cycleMode(),
      toggleTheme,
      pickNotebookFor: (note) => openPicker(controller, 'Move to notebook…', [note.rel], note.notebook),
      startSelecting: () => controller.setState({ selecting: true, selected: new Set<string>() }),
      later: (run, ms) => void globalThis.setTimeout(run, ms),
    };
    return paletteCommands(context);
    // The list depends on the fields its conditions read, not on every change of the state.
  }, [app.current, app.selectedNotebook, app.notes, theme, controller, workspace]);

  return (
    <CommandPalette
      notes={notes}
      index={index}
      commands={commands}
      onClose={() => workspace.getState().setPaletteOpen(false)}
      onOpenNote={(rel) => {
        controller.setState({ view: 'all', selectedNotebook: null });
        void controller.getState().openNote(rel);
      }}
    />
  );
}
