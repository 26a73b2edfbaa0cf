// The host's command bridge over HTTP: JSON commands, raw image uploads,
// asset URLs and the write that has to outlive the page.
import { errorText } from './shell';

export type Args = Record<string, unknown>;

// Browsers cap the body of keepalive requests (all in flight together) at 64 KiB.
const KEEPALIVE_LIMIT = 64 * 1024;

function commandUrl(command: string): string {
  return '/ipc/' + encodeURIComponent(command);
}

// The host answers 200 with the JSON result, or 400/404 with the error as a
// JSON string. Anything else (a proxy page, a 403 in plain text, a body cut
// short) is still turned into a text so callers see one kind of failure.
async function settle<T>(command: string, request: Promise<Response>): Promise<T> {
  let response: Response;
  let body: string;
  try {
    response = await request;
    body = await response.text();
  } catch (reason) {
    throw `${command}: cannot reach the host (${errorText(reason)})`;
  }
  let value: unknown;
  try {
    value = JSON.parse(body);
  } catch {
    const detail = body.trim().slice(0, 200);
    throw `${command}: unexpected answer from the host (HTTP ${response.status}${detail ? ': ' + detail : ''})`;
  }
  if (response.ok) return value as T;
  if (typeof value === 'string') throw value;
  throw `${command}: host error (HTTP ${response.status}): ${JSON.stringify(value)}`;
}

/**
 * JSON text in ASCII alone, every other character escaped: what the page takes
 * back in bulk (the packs' fields of every note, the saved search index) is then
 * decoded several times faster than with Arabic in it.
 */
export function asciiJson(value: unknown): string {
  return JSON.stringify(value).replace(/[\u007f-\uffff]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
}

/** Runs a host command. Resolves with its JSON result; rejects with an error text. */
export function invoke<T = unknown>(command: string, args?: Args): Promise<T> {
  return settle<T>(
    command,
    fetch(commandUrl(command), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args ?? {}),
    }),
  );
}

/** Runs a host command that takes its argument as the request's text (a large one, not worth a JSON envelope). */
export function invokeWithText<T = unknown>(command: string, text: string): Promise<T> {
  return settle<T>(
    command,
    fetch(commandUrl(command), { method: 'POST', headers: { 'Content-Type': 'text/plain; charset=utf-8' }, body: text }),
  );
}

/** Stores an image beside the notes of `dir`; resolves with the link target (`assets/<name>`). */
export function saveImage(dir: string, name: string, bytes: Blob | ArrayBuffer | Uint8Array): Promise<string> {
  return settle<string>(
    'save_image',
    fetch(commandUrl('save_image'), {
      method: 'POST',
      headers: {
        'Content-Type': 'application/octet-stream',
        dir: encodeURIComponent(dir),
        name: encodeURIComponent(name),
      },
      body: bytes as BodyInit,
    }),
  );
}

/** URL through which the page loads a local file (the host limits which ones). */
export function assetUrl(absPath: string): string {
  return '/asset/' + encodeURIComponent(absPath);
}

/**
 * Runs a command from a page that is going away (pagehide / beforeunload in
 * browser mode). A keepalive request survives the page; the browser refuses
 * keepalive bodies over 64 KiB, and those go out as an ordinary request,
 * which is sent at once but may be cut off if the page is torn down first.
 */
export function sendOnUnload<T = unknown>(command: string, args?: Args): Promise<T> {
  const body = JSON.stringify(args ?? {});
  const keepalive = new TextEncoder().encode(body).length <= KEEPALIVE_LIMIT;
  return settle<T>(
    command,
    fetch(commandUrl(command), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body,
      keepalive,
    }),
  );
}
