// Window-mode link between the page and the native GTK shell, and the
// page-side hooks (`window.__tavlo`) that the shell calls into.
//
// ---------------------------------------------------------------------------
// Shell protocol
//
// Window mode is detected by `window.webkit.messageHandlers.tavlo` existing:
// the shell registers a script message handler named "tavlo" *with reply*
// (webkit_user_content_manager_register_script_message_handler_with_reply),
// so `postMessage` returns a Promise. Browser mode has no such handler.
//
// Page -> shell:
//   window.webkit.messageHandlers.tavlo.postMessage({ op, ...args })
// Every call must be answered exactly once: with a JSON value
// (webkit_script_message_reply_return_value) or with an error text
// (webkit_script_message_reply_return_error_message). Unknown ops answer an
// error text, never silence, so no promise on the page waits forever.
//
//   op               args                                 answer
//   isMaximized      -                                    boolean
//   minimize         -                                    null
//   toggleMaximize   -                                    null
//   close            -                                    null (a normal close request: beforeClose below runs)
//   startDragging    -                                    null (begin a move drag from the last button press)
//   setEffects       { effect: { effect: "acrylic"|"mica"|"blur", color?: [r,g,b,a] } }
//                                                         error text (no window effects on Linux)
//   clearEffects     -                                    error text (same)
//   openDialog       { title, filters: [{name, extensions: [..]}], multiple }
//                                                         string[] of absolute paths, or null on cancel
//   saveDialog       { title, defaultPath, filters }      absolute path string, or null on cancel
//   message          { title, text, kind: "info"|"warning"|"error", buttons: "ok"|"okCancel" }
//                                                         boolean: true when OK was chosen
//   openUrl          { url }                              null (handed to the desktop's default handler)
//
// Dialogs are asynchronous on the shell side: answer from the dialog's
// response signal, never from a nested main loop.
//
// Shell -> page (webkit_web_view_evaluate_javascript / call_async_javascript_function):
//   window.__tavlo.emit("resized", { maximized: boolean })
//       after every size or maximize-state change of the window.
//   window.__tavlo.emit("drop-uris", ["file:///...", ...])
//       files dropped from another application (the page's own drag events
//       carry an empty dataTransfer for those); URIs as in text/uri-list.
//   await window.__tavlo.beforeClose()
//       on a close request (delete-event), once the page has received every
//       key the window handed it before the request (the shell counts them, a
//       script it adds at document start counts window.__tavloKeys, within a
//       bound): lets input settle as well, runs the page's close handlers (pending edit written) and
//       resolves when they are done. The shell waits for the promise but at
//       most 2 s, then destroys the window.
// ---------------------------------------------------------------------------

type ShellHandler = { postMessage(message: unknown): Promise<unknown> };

declare global {
  interface Window {
    webkit?: { messageHandlers?: { tavlo?: ShellHandler } };
    __tavlo?: PageHooks;
  }
}

export interface PageHooks {
  emit(name: string, payload: unknown): void;
  /** Waits for input to settle (until `settleBy` at the latest), then runs the close handlers. */
  beforeClose(settleBy?: number): Promise<void>;
  /** `pause`, for the shell's own waits in the page. */
  pause(ms: number): Promise<void>;
}

type Listener = (payload: unknown) => void;

const listeners = new Map<string, Set<Listener>>();
const closeHandlers: Array<() => Promise<void> | void> = [];

// Keys the window received before a close request may still be on their way:
// the web view hands them to the page one at a time, each once the page has
// handled the one before, and the close request overtakes them. So the close
// handlers wait until input has been quiet for a moment (the gap between two
// queued keys is far shorter), within a bound that leaves the writes time
// inside the shell's 2 s.
export const INPUT_QUIET_MS = 80;
export const INPUT_WAIT_MAX_MS = 1000;
let lastInput = 0;

/**
 * Resolves after `ms`. The window hides as soon as it is asked to close, and the
 * timers of a hidden page may be held back for a second or more; tasks posted
 * through a message channel are not, so a hidden page waits in those.
 */
export function pause(ms: number): Promise<void> {
  if (typeof document === 'undefined' || document.visibilityState !== 'hidden') {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }
  const until = Date.now() + ms;
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      if (Date.now() < until) return channel.port2.postMessage(null);
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/**
 * Resolves once no key or text input has arrived for INPUT_QUIET_MS: at the
 * latest after INPUT_WAIT_MAX_MS, or at `by` (a `Date.now()` time) when sooner.
 */
export async function inputSettled(by = Infinity): Promise<void> {
  const start = Date.now();
  const end = Math.min(start + INPUT_WAIT_MAX_MS, by);
  for (;;) {
    const now = Date.now();
    const quiet = now - Math.max(lastInput, start);
    if (quiet >= INPUT_QUIET_MS || now >= end) return;
    await pause(Math.min(INPUT_QUIET_MS - quiet, end - now));
  }
}

if (typeof window !== 'undefined') {
  const seen = () => {
    lastInput = Date.now();
  };
  for (const type of ['keydown', 'keyup', 'beforeinput', 'input', 'compositionend']) {
    window.addEventListener(type, seen, true);
  }
}

function shellHandler(): ShellHandler | undefined {
  return typeof window === 'undefined' ? undefined : window.webkit?.messageHandlers?.tavlo;
}

export function isWindowMode(): boolean {
  return shellHandler() !== undefined;
}

/** Turns whatever a rejection carries into the one error text callers see. */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message || reason.name;
  try {
    return JSON.stringify(reason) ?? String(reason);
  } catch {
    return String(reason);
  }
}

/** Sends one op to the shell. Rejects with a text; only valid in window mode. */
export async function callShell<T>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = shellHandler();
  if (!handler) throw 'no window shell';
  try {
    return (await handler.postMessage({ ...args, op })) as T;
  } catch (reason) {
    throw errorText(reason);
  }
}

/** Subscribes to a shell event; returns the unsubscribe function. */
export function onShellEvent(name: string, listener: Listener): () => void {
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  set.add(listener);
  return () => {
    set.delete(listener);
  };
}

/** Registers work to finish before the window closes; returns the unregister function. */
export function onBeforeClose(handler: () => Promise<void> | void): () => void {
  closeHandlers.push(handler);
  return () => {
    const i = closeHandlers.indexOf(handler);
    if (i >= 0) closeHandlers.splice(i, 1);
  };
}

// A failing listener must not keep the others from running, yet its error
// should still surface in the console rather than vanish.
function report(error: unknown): void {
  setTimeout(() => {
    throw error;
  });
}

const hooks: PageHooks = {
  emit(name, payload) {
    for (const listener of [...(listeners.get(name) ?? [])]) {
      try {
        listener(payload);
      } catch (error) {
        report(error);
      }
    }
  },
  pause,
  async beforeClose(settleBy) {
    await inputSettled(settleBy);
    // In order, each to completion: a later handler may rely on an earlier
    // one's write having landed. One failure does not skip the rest.
    for (const handler of [...closeHandlers]) {
      try {
        await handler();
      } catch (error) {
        report(error);
      }
    }
  },
};

if (typeof window !== 'undefined') window.__tavlo = hooks;
