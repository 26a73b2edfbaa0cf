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
//       on a close request (delete-event): runs the page's close handlers
//       (pending edit written) and resolves when they are done. The shell
//       waits for the promise but at most 2 s, then destroys the window.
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
  beforeClose(): Promise<void>;
}

type Listener = (payload: unknown) => void;

const listeners = new Map<string, Set<Listener>>();
const closeHandlers: Array<() => Promise<void> | void> = [];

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
  async beforeClose() {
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
