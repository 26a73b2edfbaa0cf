// Whether the window is maximized: asked at start and again after every resize.
import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import { isMaximized, onResized } from '../platform';

export interface MaximizedShell {
  isMaximized(): Promise<boolean>;
  onResized(listener: () => void): () => void;
}

/**
 * Calls `report` with the window's maximized state at start and after every
 * resize; returns the function that stops watching. Failed questions are
 * ignored, and only the answer to the newest question counts, so a slow
 * answer cannot overwrite a newer one.
 */
export function watchMaximized(
  report: (maximized: boolean) => void,
  shell: MaximizedShell = { isMaximized, onResized },
): () => void {
  let asked = 0;
  let live = true;
  const ask = () => {
    const id = ++asked;
    shell.isMaximized().then(
      (maximized) => {
        if (live && id === asked) report(maximized);
      },
      () => {},
    );
  };
  const stop = shell.onResized(ask);
  ask();
  return () => {
    live = false;
    stop();
  };
}

/** The window's maximized state, kept current by startAppearance. */
export const maximizedStore = createStore<boolean>(() => false);

/** For the window element's `maximized` class. */
export const useMaximized = (): boolean => useStore(maximizedStore);
