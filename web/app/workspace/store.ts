// State of the window frame that is not note state: the view mode, which
// overlay is open and the launch screen. Only `mode` outlives a restart.
import { createContext, useContext } from 'react';
import { useStore } from 'zustand';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { browserStorage, settingsStore, type Family, type KeyValueStorage, type SettingsStore } from '../../settings';
import { prefersReducedMotion, setTheme, type ThemeMode } from '../../styles';

export type ViewMode = 'write' | 'split' | 'read';
export const VIEW_MODES: readonly ViewMode[] = ['write', 'split', 'read'];
export const MODE_KEY = 'mode';

export interface WorkspaceState {
  mode: ViewMode;
  paletteOpen: boolean;
  /** The settings dialog's section while it is open. */
  settingsSection: string | null;
  exportMenuOpen: boolean;
  splashShown: boolean;
  /** The launch screen has begun to leave (the columns rise in). */
  entered: boolean;
}

export interface WorkspaceActions {
  setMode(mode: ViewMode): void;
  cycleMode(): void;
  togglePalette(): void;
  setPaletteOpen(open: boolean): void;
  openSettings(section?: string): void;
  closeSettings(): void;
  setExportMenuOpen(open: boolean): void;
  /** Sets theme mode and family together (theme cards). */
  pickTheme(mode: ThemeMode, family: Family): void;
  /** The launch screen starts leaving. */
  enter(): void;
  /** The launch screen is gone. */
  hideSplash(): void;
}

export type Workspace = WorkspaceState & WorkspaceActions;

export function storedMode(storage: KeyValueStorage | null): ViewMode {
  try {
    const value = storage?.getItem(MODE_KEY);
    return VIEW_MODES.includes(value as ViewMode) ? (value as ViewMode) : 'write';
  } catch {
    return 'write';
  }
}

export interface WorkspaceOptions {
  storage?: KeyValueStorage | null;
  settings?: SettingsStore;
  reducedMotion?: () => boolean;
}

export function createWorkspace(options: WorkspaceOptions = {}): StoreApi<Workspace> {
  const storage = options.storage === undefined ? browserStorage() : options.storage;
  const settings = options.settings ?? settingsStore;
  const reduced = options.reducedMotion ?? prefersReducedMotion;

  return createStore<Workspace>()((set, get) => ({
    mode: storedMode(storage),
    paletteOpen: false,
    settingsSection: null,
    exportMenuOpen: false,
    splashShown: settings.get().animations && !reduced(),
    entered: false,

    setMode(mode) {
      set({ mode });
      try {
        storage?.setItem(MODE_KEY, mode);
      } catch {
        // the mode still holds for this session
      }
    },
    cycleMode() {
      const { mode } = get();
      get().setMode(VIEW_MODES[(VIEW_MODES.indexOf(mode) + 1) % VIEW_MODES.length]);
    },
    togglePalette: () => set((s) => ({ paletteOpen: !s.paletteOpen })),
    setPaletteOpen: (paletteOpen) => set({ paletteOpen }),
    openSettings: (section = 'general') => set({ settingsSection: section }),
    closeSettings: () => set({ settingsSection: null }),
    setExportMenuOpen: (exportMenuOpen) => set({ exportMenuOpen }),
    pickTheme(mode, family) {
      setTheme(mode);
      settings.update({ family });
    },
    enter: () => set({ entered: true }),
    hideSplash: () => set({ splashShown: false }),
  }));
}

/** The window's one workspace store. */
export const workspaceStore: StoreApi<Workspace> = createWorkspace();

/** Which workspace store the components below read; the window's own unless a test provides another. */
export const WorkspaceContext = createContext<StoreApi<Workspace>>(workspaceStore);

export function useWorkspaceStore(): StoreApi<Workspace> {
  return useContext(WorkspaceContext);
}

/** Reads a slice of the workspace state (operations included); re-renders when it changes. */
export function useWorkspace<T>(select: (workspace: Workspace) => T): T {
  return useStore(useContext(WorkspaceContext), select);
}
