// When the launch screen leaves: not before its minimum time unless asked to,
// as soon as the library is in after that, and at the latest after a bound.
import type { Timers } from '../controller';

export const SPLASH_MIN_MS = 980;
export const SPLASH_MAX_MS = 2200;
export const SPLASH_FADE_MS = 340;

declare global {
  interface Window {
    /** While set, the launch screen stays (screenshots, tests). */
    __BT_HOLD_SPLASH?: unknown;
  }
}

export interface SplashTimerOptions {
  timers: Timers;
  /** The launch screen begins to leave (fade out, columns rise in). */
  leave(): void;
  /** The fade is over: the launch screen can go. */
  gone(): void;
  held?: () => boolean;
}

export interface SplashTimer {
  /** The library has loaded. */
  loaded(): void;
  /** A key or mouse press: leave now. */
  dismiss(): void;
  dispose(): void;
}

const heldByWindow = () => typeof window !== 'undefined' && !!window.__BT_HOLD_SPLASH;

export function createSplashTimer({ timers, leave, gone, held = heldByWindow }: SplashTimerOptions): SplashTimer {
  let minimumOver = false;
  let isLoaded = false;
  let left = false;
  const handles: unknown[] = [];
  const later = (run: () => void, ms: number) => handles.push(timers.setTimeout(run, ms));

  function tryLeave() {
    if (left || held()) return;
    left = true;
    leave();
    later(gone, SPLASH_FADE_MS);
  }

  later(() => {
    minimumOver = true;
    if (isLoaded) tryLeave();
  }, SPLASH_MIN_MS);
  later(tryLeave, SPLASH_MAX_MS);

  return {
    loaded() {
      isLoaded = true;
      if (minimumOver) tryLeave();
    },
    dismiss: tryLeave,
    dispose() {
      for (const handle of handles) timers.clearTimeout(handle);
      handles.length = 0;
    },
  };
}
