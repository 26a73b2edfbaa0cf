// The request of a listing command, apart from the reader of its answer (listing.ts),
// and of the library's first screen: the app's listing worker sends them before the
// reader's code has loaded.

export type ListingCommand = 'list_heads' | 'list_all';

export function sendListing(command: ListingCommand, args: Record<string, string> = {}): Promise<Response> {
  return fetch(`/ipc/${command}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  });
}

/** Asks for the first screen the page kept of the library (see the app's `firstScreen`), for the page's build `build`. */
export function askFirstScreen(build: string): Promise<Response> {
  return fetch('/ipc/first_screen', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ packs: build }),
  });
}
