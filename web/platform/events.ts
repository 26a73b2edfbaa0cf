// The host's push channel: outside changes of the notes folder, as Server-Sent
// Events on the page's own origin (both modes are served by the same host).
import type { NoteSource } from '../model';

/** One burst of changes made by other programs, as the host checked them on disk. */
export interface OutsideChanges {
  /** Changes were lost: only a whole new listing is right. */
  rescan: boolean;
  notes: NoteSource[];
  removed: string[];
  folders_added: string[];
  /** Folders gone with everything inside them. */
  folders_removed: string[];
}

export interface ChangeHandlers {
  /**
   * The channel is open. `watching` is false where the host cannot see every
   * folder; `reconnected` when changes may have been missed while it was closed.
   */
  open(info: { watching: boolean; reconnected: boolean }): void;
  changes(changes: OutsideChanges): void;
  /** The channel broke; it is tried again by itself. */
  closed(): void;
}

export type ChangeChannel = (handlers: ChangeHandlers) => () => void;

const EMPTY: OutsideChanges = { rescan: false, notes: [], removed: [], folders_added: [], folders_removed: [] };

function parse(data: string): OutsideChanges | null {
  try {
    const value = JSON.parse(data) as Partial<OutsideChanges>;
    return { ...EMPTY, ...value };
  } catch {
    return null;
  }
}

/** Listens on `/events`; returns the function that stops. Nothing happens where the page has no EventSource. */
export const listenForChanges: ChangeChannel = (handlers) => {
  if (typeof EventSource === 'undefined') return () => {};
  const source = new EventSource('/events');
  let opened = false;
  let broken = false;
  source.addEventListener('hello', (event) => {
    let watching = false;
    try {
      watching = (JSON.parse((event as MessageEvent<string>).data) as { watching?: boolean }).watching === true;
    } catch {
      // an unreadable greeting: treated as no watching, so nothing is missed
    }
    handlers.open({ watching, reconnected: opened });
    opened = true;
    broken = false;
  });
  const onChanges = (event: Event) => {
    const changes = parse((event as MessageEvent<string>).data);
    handlers.changes(changes ?? { ...EMPTY, rescan: true });
  };
  source.addEventListener('change', onChanges);
  source.addEventListener('rescan', onChanges);
  source.addEventListener('error', () => {
    if (broken) return;
    broken = true;
    handlers.closed();
  });
  return () => source.close();
};
