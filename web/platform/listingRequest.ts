// The request of a listing command, apart from the reader of its answer (listing.ts):
// the app's listing worker sends it before the reader's code has loaded.

export type ListingCommand = 'list_heads' | 'list_all';

export function sendListing(command: ListingCommand, args: Record<string, string> = {}): Promise<Response> {
  return fetch(`/ipc/${command}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  });
}

