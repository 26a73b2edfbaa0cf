// Reads the library's heads listing off the page's main thread (see readLibrary).
// The request goes out first, before the reader's code has loaded: the host
// walks the library meanwhile.
import type { ListingCommand } from '../platform/listing';

const command: ListingCommand = 'list_heads';
const sent = fetch(`/ipc/${command}`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ packs: __TAVLO_BUILD__ }),
});
import('./readLibrary').then(
  ({ readLibrary }) => readLibrary(sent),
  // Thrown where it ends the worker: the page then reads the listing itself.
  (reason: unknown) =>
    setTimeout(() => {
      throw reason;
    }),
);
