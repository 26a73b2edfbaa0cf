// Theme mode (dark or light): remembered under "theme" in local storage, first
// taken from the system's colour-scheme preference.
import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import { browserStorage, type KeyValueStorage } from '../settings';

export type ThemeMode = 'dark' | 'light';

export const THEME_KEY = 'theme';

export function systemPrefersLight(): boolean {
  try {
    return globalThis.matchMedia?.('(prefers-color-scheme: light)').matches === true;
  } catch {
    return false;
  }
}

/**
 * The stored mode; with nothing (or an empty text) stored, "light" when the
 * system prefers a light scheme, else "dark". The system is asked only here.
 */
export function initialTheme(
  storage: KeyValueStorage | null = browserStorage(),
  prefersLight: () => boolean = systemPrefersLight,
): ThemeMode {
  let stored: string | null = null;
  try {
    stored = storage?.getItem(THEME_KEY) ?? null;
  } catch {
    stored = null;
  }
  if (stored === 'light' || stored === 'dark') return stored;
  // A text we never write shows the dark palette (the default), so call it dark.
  if (stored) return 'dark';
  return prefersLight() ? 'light' : 'dark';
}

/** Remembers the mode; a failed write is ignored. */
export function storeTheme(mode: ThemeMode, storage: KeyValueStorage | null = browserStorage()): void {
  try {
    storage?.setItem(THEME_KEY, mode);
  } catch {
    // The mode still applies for this session.
  }
}

/** "dark" becomes "light"; anything else becomes "dark". */
export function toggledTheme(mode: string): ThemeMode {
  return mode === 'dark' ? 'light' : 'dark';
}

/** The current theme mode. Applying it to the page is startAppearance's job. */
export const themeStore = createStore<ThemeMode>(() => initialTheme());

export const getTheme = (): ThemeMode => themeStore.getState();
export const setTheme = (mode: ThemeMode): void => themeStore.setState(mode, true);
export const toggleTheme = (): void => setTheme(toggledTheme(getTheme()));
export const useTheme = (): ThemeMode => useStore(themeStore);
