// The window: launch screen, the three columns, and the overlays above them.
import { useEffect, useLayoutEffect, useRef, type ComponentType } from 'react';
import { toggleTheme, useMaximized } from '../../styles';
import { useApp, useController } from '../context';
import { showsLibrary } from '../screen';
import { HistoryDialog } from '../history';
import { ContextMenu } from '../menu';
import { EditorArea } from './EditorArea';
import { useInert } from './inert';
import { Palette } from './Palette';
import { PrintLayer } from './PrintLayer';
import { SettingsMount } from './SettingsMount';
import { editorShown, installPageGuards, installShortcuts, findable, type ShortcutRunners } from './shortcuts';
import { createSplashTimer, type SplashTimer } from './splash';
import { Splash } from './Splash';
import { useWorkspace, useWorkspaceStore } from './store';
import { Toast } from './Toast';
import { TopBar } from './TopBar';
import './workspace.css';

const timers = {
  setTimeout: (run: () => void, ms: number) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle: unknown) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Performance mark set when the workspace first shows the loaded library. */
export const WORKSPACE_MARK = 'tavlo:workspace';

export interface Columns {
  Sidebar: ComponentType;
  NoteList: ComponentType;
}

export function Workspace({ Sidebar, NoteList }: Columns) {
  const controller = useController();
  const workspace = useWorkspaceStore();
  const maximized = useMaximized();
  const splashShown = useWorkspace((s) => s.splashShown);
  const entered = useWorkspace((s) => s.entered);
  const loaded = useApp(showsLibrary);
  // The first screen is drawn before the notes behind it are made: nothing on it is acted on until they are.
  const frame = useInert<HTMLDivElement>(useApp((s) => s.firstScreen !== null));
  const splash = useRef<SplashTimer | null>(null);

  useEffect(() => {
    const app = () => controller.getState();
    const ws = () => workspace.getState();
    const runners: ShortcutRunners = {
      palette: () => ws().togglePalette(),
      newNote: () => void app().newNote(),
      cycleMode: () => ws().cycleMode(),
      save: () => void app().flushSave(),
      toggleTheme,
      devLog: () => void app().openDevLog(),
      settings: () => (ws().settingsSection !== null ? ws().closeSettings() : ws().openSettings('general')),
      find: () => app().findInEditor(),
    };
    // Nothing runs on the first screen: the library behind it is still being made.
    const live = Object.fromEntries(
      Object.entries(runners).map(([name, run]) => [name, () => app().firstScreen === null && run()]),
    ) as ShortcutRunners;
    const stopKeys = installShortcuts(window, live, () => findable(app().editor) || editorShown(document));
    const stopGuards = installPageGuards(window, () => app().editor);
    return () => {
      stopKeys();
      stopGuards();
    };
  }, [controller, workspace]);

  useEffect(() => {
    if (!workspace.getState().splashShown) return;
    const timer = createSplashTimer({ timers, leave: () => workspace.getState().enter(), gone: () => workspace.getState().hideSplash() });
    splash.current = timer;
    if (showsLibrary(controller.getState())) timer.loaded();
    const onKey = () => timer.dismiss();
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      timer.dispose();
      splash.current = null;
    };
  }, [controller, workspace]);

  useEffect(() => {
    if (loaded) splash.current?.loaded();
  }, [loaded]);

  // Marks the first commit that holds the listed library (or its first screen), for start-up measurements.
  useLayoutEffect(() => {
    if (loaded && performance.getEntriesByName?.(WORKSPACE_MARK).length === 0) performance.mark?.(WORKSPACE_MARK);
  }, [loaded]);

  let className = 'window';
  if (maximized) className += ' maximized';
  if (entered) className += ' entered';
  if (splashShown && !entered) className += ' waiting';

  return (
    <div className={className} ref={frame}>
      {splashShown && <Splash out={entered} onPress={() => splash.current?.dismiss()} />}
      <Sidebar />
      <NoteList />
      <main className="editor">
        <TopBar />
        <EditorArea />
      </main>
      {/* Search palette, settings dialog, history dialog and the notebook picker join here, in that order. */}
      <Palette />
      <SettingsMount />
      <HistoryDialog />
      <ContextMenu />
      <Toast />
      <PrintLayer />
    </div>
  );
}
