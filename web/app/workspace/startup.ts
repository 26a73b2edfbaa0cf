// Start-up: the library is the first thing the window needs, so it is asked
// for while the page is still being set up, not after the first render.
import type { ScreenEntries } from '../../platform/listing';
import type { Bridge } from '../bridge';

/**
 * A bridge that has already sent `list_heads`: its first `listHeads` answers with
 * that request, once `ready` has settled too (what the first screen waits for
 * besides the library); every later one asks anew. The listing's first screen,
 * when it comes with one, goes to that first reader once `ready` has settled.
 */
export function withEarlyListing(bridge: Bridge, ready: Promise<void> = Promise.resolve()): Bridge {
  let reader: ((screen: ScreenEntries) => void) | null = null;
  let held: ScreenEntries | null = null;
  const hand = (screen: ScreenEntries) => {
    if (reader) reader(screen);
    else held = screen;
  };
  const sent = bridge.listHeads((screen) => void ready.then(() => hand(screen), () => hand(screen)));
  let early: ReturnType<Bridge['listHeads']> | null = Promise.all([sent, ready]).then(([listing]) => listing);
  // A failure belongs to whoever reads the listing; until then it is not unhandled.
  early.catch(() => {});
  return {
    ...bridge,
    listHeads(onScreen) {
      const first = early;
      early = null;
      if (!first) return bridge.listHeads(onScreen);
      if (onScreen) {
        reader = onScreen;
        if (held) onScreen(held);
        held = null;
      }
      return first;
    },
  };
}
