// Start-up: the library is the first thing the window needs, so it is asked
// for while the page is still being set up, not after the first render.
import type { Bridge } from '../bridge';

/**
 * A bridge that has already sent `list_heads`: its first `listHeads` answers with
 * that request, once `ready` has settled too (what the first screen waits for
 * besides the library); every later one asks anew.
 */
export function withEarlyListing(bridge: Bridge, ready: Promise<void> = Promise.resolve()): Bridge {
  const sent = bridge.listHeads();
  let early: ReturnType<Bridge['listHeads']> | null = Promise.all([sent, ready]).then(([listing]) => listing);
  // A failure belongs to whoever reads the listing; until then it is not unhandled.
  early.catch(() => {});
  return {
    ...bridge,
    listHeads() {
      const first = early;
      early = null;
      return first ?? bridge.listHeads();
    },
  };
}
