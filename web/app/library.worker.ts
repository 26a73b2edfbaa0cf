// Reads the library's heads listing off the page's main thread (see readLibrary).
// The request goes out first, before the reader's code has loaded: the host
// walks the library meanwhile.
import { sendListing } from '../platform/listingRequest';

const sent = sendListing('list_heads', { packs: __TAVLO_BUILD__ });
import('./readLibrary').then(
  ({ readLibrary }) => readLibrary(sent),
  // Thrown where it ends the worker: the page then reads the listing itself.
  (reason: unknown) =>
    setTimeout(() => {
      throw reason;
    }),
);
