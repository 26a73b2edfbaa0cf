// Printing the print layer: the print dialog opens shortly after the layer is filled (once
// it has been drawn), and the layer is emptied when the dialog closes.

export const PRINT_DELAY_MS = 60;

export interface PrintTarget {
  print(): void;
  addEventListener(type: 'afterprint', listener: () => void): void;
  removeEventListener(type: 'afterprint', listener: () => void): void;
}

export interface PrintTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

/**
 * Prints `PRINT_DELAY_MS` from now and calls `done` once, when the print dialog has closed.
 * Answers the cancel, for when the layer changes: the timer and the listener both go.
 */
export function schedulePrint(target: PrintTarget, timers: PrintTimers, done: () => void): () => void {
  const after = () => {
    target.removeEventListener('afterprint', after);
    done();
  };
  target.addEventListener('afterprint', after);
  const timer = timers.setTimeout(() => target.print(), PRINT_DELAY_MS);
  return () => {
    timers.clearTimeout(timer);
    target.removeEventListener('afterprint', after);
  };
}
