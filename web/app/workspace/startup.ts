// Start-up: the library is the first thing the window needs, so it is asked
// for while the page is still being set up, not after the first render.
import type { Bridge } from '../bridge';

/**
 * A bridge that has already sent `list_all`: its first `listHeads` answers with
 * that request, every later one asks anew.
 */
export function withEarlyListing(bridge: Bridge): Bridge {
  let early: ReturnType<Bridge['listHeads']> | null = bridge.listHeads();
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
