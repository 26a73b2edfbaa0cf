// Work that helps only a later start (the host's copy of what the listing worker made of each
// head) waits until this start has settled: the search index filling up on the first start
// needs every bit of the machine. The page says so once its index answers; a worker hears it
// on a channel that every context of the page's origin shares.
const CHANNEL = 'tavlo:settled';
const SETTLED = 'settled';

/** Tells every listener that the start-up work is done. */
export function tellSettled(): void {
  if (typeof BroadcastChannel === 'undefined') return;
  const channel = new BroadcastChannel(CHANNEL);
  channel.postMessage(SETTLED);
  channel.close();
}

/**
 * Starts listening at once (so a word said before it is asked for is not missed); `wait`
 * resolves once the page has settled, or after `limitMs` whichever is first.
 */
export function listenForSettled(): { wait(limitMs: number): Promise<void> } {
  let heard = false;
  let wake: (() => void) | null = null;
  const channel = typeof BroadcastChannel === 'undefined' ? null : new BroadcastChannel(CHANNEL);
  if (channel) {
    channel.onmessage = (event: MessageEvent) => {
      if (event.data !== SETTLED) return;
      heard = true;
      wake?.();
    };
  }
  return {
    wait(limitMs) {
      return new Promise<void>((resolve) => {
        const done = () => {
          clearTimeout(timer);
          channel?.close();
          wake = null;
          resolve();
        };
        const timer = setTimeout(done, heard ? 0 : limitMs);
        wake = done;
      });
    },
  };
}
