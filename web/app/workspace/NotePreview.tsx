// The preview pane of the open note: its render inputs from the settings and the store, and task ticks.
import { useCallback, useDeferredValue } from 'react';
import { featureFlags, Preview, toggleTask } from '../../render';
import { useSetting } from '../../settings';
import { useTheme } from '../../styles';
import { useApp, useController } from '../context';
import { openNoteOf } from './header';

/** The open note rendered; ticking a task box edits its line (never in the trash). */
export function NotePreview({ trashed }: { trashed: boolean }) {
  const controller = useController();
  // Rendered after the keystroke's own frame: a long note must not slow typing.
  const body = useDeferredValue(useApp((s) => openNoteOf(s)?.body ?? ''));
  const noteDir = useApp((s) => openNoteOf(s)?.notebook ?? '');
  const root = useApp((s) => s.rootPath);
  const features = featureFlags(useSetting('mermaid'), useSetting('math'), useSetting('emoji'));
  const lineNumbers = useSetting('codeLineNumbers');
  const dark = useTheme() === 'dark';

  const onToggleTask = useCallback(
    (index: number) => {
      if (trashed) return;
      const state = controller.getState();
      const current = openNoteOf(state)?.body;
      if (current === undefined) return;
      const next = toggleTask(current, index, features);
      // A click that names no task line is no edit: nothing saved, no timestamp moved.
      if (next !== current) state.editCurrent({ body: next });
    },
    [controller, trashed, features],
  );

  return (
    <Preview
      body={body}
      features={features}
      dark={dark}
      root={root}
      noteDir={noteDir}
      lineNumbers={lineNumbers}
      onToggleTask={onToggleTask}
    />
  );
}
