// The page events the controller reacts to: window focus, and the page or
// window going away (when the pending edit has to reach the disk).
import { isWindowMode, onBeforeClose } from '../platform';

export interface PageHandlers {
  /** The window gained focus. */
  focus(): void;
  /** The window is closing and waits for the returned promise (window mode). */
  close(): Promise<void>;
  /** The page is being hidden or unloaded and may not live to see an answer (browser mode). */
  unload(): void;
}

export interface PageEvents {
  /** Starts listening; returns the function that stops it. */
  attach(handlers: PageHandlers): () => void;
}

export const pageEvents: PageEvents = {
  attach(handlers) {
    const stops: Array<() => void> = [];
    const listen = (target: EventTarget, type: string, run: () => void) => {
      target.addEventListener(type, run);
      stops.push(() => target.removeEventListener(type, run));
    };
    listen(window, 'focus', () => handlers.focus());
    if (isWindowMode()) {
      stops.push(onBeforeClose(() => handlers.close()));
    } else {
      listen(window, 'pagehide', () => handlers.unload());
      listen(window, 'beforeunload', () => handlers.unload());
      // A tab that is hidden may be discarded without another event.
      listen(document, 'visibilitychange', () => {
        if (document.visibilityState === 'hidden') handlers.unload();
      });
    }
    return () => stops.forEach((stop) => stop());
  },
};
