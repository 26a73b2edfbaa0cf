// Files dropped from other applications. Their drag events reach the page
// without data, so the shell forwards the dropped URIs and we turn them
// back into local paths.
import { onShellEvent } from './shell';

/**
 * The local path of a `file:` URI, or null for anything that does not name a
 * file on this machine (other schemes, remote hosts, broken escapes).
 * Parsed by hand: the URL parser would resolve `%2e%2e` segments and so
 * change which file is meant.
 */
export function fileUriToPath(uri: string): string | null {
  const match = /^file:\/\/([^/]*)(\/.*)$/i.exec(uri.trim());
  if (!match) return null;
  const host = match[1].toLowerCase();
  if (host !== '' && host !== 'localhost') return null;
  try {
    return decodeURIComponent(match[2]);
  } catch {
    return null;
  }
}

/** Calls `cb` with the local paths of files dropped on the window; returns the unsubscribe function. */
export function onFileDrop(cb: (paths: string[]) => void): () => void {
  return onShellEvent('drop-uris', (payload) => {
    if (!Array.isArray(payload)) return;
    const paths = payload
      .map((uri) => (typeof uri === 'string' ? fileUriToPath(uri) : null))
      .filter((path): path is string => path !== null);
    if (paths.length > 0) cb(paths);
  });
}
