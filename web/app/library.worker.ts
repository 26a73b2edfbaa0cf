// Reads the library's heads listing off the page's main thread (see readLibrary).
// The request goes out first, before the reader's code has loaded: the host
// walks the library meanwhile.
import { askFirstScreen, sendListing } from '../platform/listingRequest';

// The first screen is asked for beside the listing: the host answers it without reading a note.
const screen = askFirstScreen(__TAVLO_BUILD__);
const sent = sendListing('list_heads', { packs: __TAVLO_BUILD__ });
import('./readLibrary').then(
  ({ readLibrary }) => readLibrary(sent, screen),
  // Thrown where it ends the worker: the page then reads the listing itself.
  (reason: unknown) =>
    setTimeout(() => {
      throw reason;
    }),
);
