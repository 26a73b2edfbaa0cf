// The page's stored keys (settings record, theme, view mode, collapsed
// notebooks), kept by the host in its settings file: the page's own local
// storage belongs to one address, and the host's address changes at each start.
//
// Read once before the application starts (`loadStoredKeys`); afterwards reads
// are answered from memory and every write goes to the host in the order made.
import { invoke, sendOnUnload } from './ipc';
import { isWindowMode, onBeforeClose } from './shell';

/** The part of the Web Storage interface the page's stores use. */
export type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem'>;

/** The keys the page stored in its local storage before the host kept them. */
export const TAKEN_OVER_KEYS = ['settings', 'theme', 'mode', 'collapsed-notebooks'] as const;

export interface HostCalls {
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
  sendOnUnload(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

export interface HostStorage extends KeyValueStorage {
  /** Resolves once every write made so far has reached the host (or failed). */
  flush(): Promise<void>;
  /** Sends the writes not yet sent with requests that outlive the page. */
  flushOnUnload(): void;
}

/**
 * Storage over the host's copy. Writes of one key that follow each other
 * quickly are merged: only the latest value still waiting is sent. One write is
 * in flight at a time, so the host stores them in the order they were made.
 */
export function createHostStorage(initial: Record<string, string>, host: HostCalls): HostStorage {
  const values = new Map(Object.entries(initial));
  const waiting = new Map<string, string>();
  let running: Promise<void> | null = null;

  async function drain(): Promise<void> {
    while (waiting.size > 0) {
      const [key, value] = waiting.entries().next().value as [string, string];
      waiting.delete(key);
      try {
        await host.invoke('write_setting', { key, value });
      } catch {
        // Like a full local storage: the value holds for this session; the next change tries again.
      }
    }
    running = null;
  }

  return {
    getItem: (key) => values.get(key) ?? null,
    setItem(key, value) {
      const text = String(value);
      values.set(key, text);
      waiting.delete(key);
      waiting.set(key, text);
      running ??= drain();
    },
    flush: async () => {
      while (running) await running;
    },
    flushOnUnload() {
      for (const [key, value] of waiting) host.sendOnUnload('write_setting', { key, value }).catch(() => {});
      waiting.clear();
    },
  };
}

/**
 * Reads the host's stored keys. When the host has nothing yet, what this page's
 * local storage holds under the known keys is handed over once. Answers the
 * storage to use, or null when the host cannot be read (the page then keeps to
 * its local storage for this session).
 */
export async function openHostStorage(
  host: HostCalls,
  local: KeyValueStorage | null,
): Promise<HostStorage | null> {
  let stored: Record<string, string> | null;
  try {
    stored = await host.invoke<Record<string, string> | null>('read_settings');
  } catch {
    return null;
  }
  if (stored !== null && typeof stored === 'object') return createHostStorage(stored, host);
  const storage = createHostStorage({}, host);
  for (const key of TAKEN_OVER_KEYS) {
    let value: string | null = null;
    try {
      value = local?.getItem(key) ?? null;
    } catch {
      value = null;
    }
    if (value) storage.setItem(key, value);
  }
  return storage;
}

let opened: HostStorage | null = null;

/** The host's stored keys once `loadStoredKeys` has read them; null before (and in unit tests). */
export function storedKeys(): KeyValueStorage | null {
  return opened;
}

function localStorageOrNull(): KeyValueStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** Reads the host's stored keys; the application starts after it. */
export async function loadStoredKeys(): Promise<void> {
  const storage = await openHostStorage({ invoke, sendOnUnload }, localStorageOrNull());
  if (!storage) return;
  opened = storage;
  if (isWindowMode()) {
    onBeforeClose(() => storage.flush());
  } else {
    window.addEventListener('pagehide', () => storage.flushOnUnload());
  }
}
