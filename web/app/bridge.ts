// The bridge client: one method per host command, with the command's
// argument keys. Every method resolves with the command's result or rejects
// with the host's error text.
import type { NoteSource } from '../model';
import { invoke as platformInvoke, listHeads as platformListHeads, saveImage as platformSaveImage, sendOnUnload, type Args } from '../platform';
import type { ScreenEntries } from '../platform/listing';

/** One note as `list_heads` lists it: with `complete` false, `content` is only the head of the text. */
export type NoteEntry = NoteSource;
export type BackupResult = { name: string; files: number };
export type SyncResult = { status: string; message: string; conflicts: string[] };

export interface Bridge {
  rootPath(): Promise<string>;
  /** `onScreen` is handed the library's first screen, when the listing comes with one (see `listHeads` of the platform). */
  listHeads(onScreen?: (screen: ScreenEntries) => void): Promise<[NoteEntry[], string[]]>;
  /**
   * With `expectedModifiedMs`, writes only over the file the page last saw; else
   * fails with a text that `isOutsideChange` recognises. Answers the new time.
   */
  writeFile(rel: string, content: string, expectedModifiedMs?: number): Promise<number>;
  /** `write_file` sent so that it outlives the page (the page is being closed or hidden). */
  writeFileOnUnload(rel: string, content: string): Promise<number>;
  createNote(dir: string, stem: string, content: string): Promise<string>;
  createNotebook(rel: string): Promise<void>;
  moveFile(rel: string, toDir: string): Promise<string>;
  deleteForever(rel: string): Promise<void>;
  openFolder(): Promise<void>;
  readText(path: string): Promise<string>;
  /** One note's whole text and modification time. */
  readNote(rel: string): Promise<{ content: string; modified_ms: number }>;
  saveText(path: string, content: string): Promise<void>;
  /** Keeps `content` beside the note `rel` as its conflict copy (never over another text); answers where. */
  keepConflictCopy(rel: string, content: string): Promise<{ rel: string; modified_ms: number }>;
  backupNow(stamp: string, keep: number): Promise<BackupResult>;
  listBackups(): Promise<string[]>;
  openBackups(): Promise<void>;
  movePath(from: string, to: string): Promise<string>;
  trashDir(rel: string): Promise<string>;
  emptyTrash(): Promise<void>;
  saveImage(dir: string, name: string, bytes: Blob | ArrayBuffer | Uint8Array): Promise<string>;
  snapshot(rel: string, content: string, force?: boolean): Promise<boolean>;
  listHistory(rel: string): Promise<number[]>;
  readHistory(rel: string, id: number): Promise<string>;
  gitAvailable(): Promise<boolean>;
  gitSync(remote: string, branch: string, stamp: string): Promise<SyncResult>;
}

export type Invoke = <T>(command: string, args?: Args) => Promise<T>;

export interface BridgeTransport {
  invoke: Invoke;
  sendOnUnload: Invoke;
  saveImage: (dir: string, name: string, bytes: Blob | ArrayBuffer | Uint8Array) => Promise<string>;
  /** `list_all`, when the transport reads it its own way (see the platform's listing reader). */
  listHeads?: (onScreen?: (screen: ScreenEntries) => void) => Promise<[NoteEntry[], string[]]>;
}

const PLATFORM: BridgeTransport = {
  invoke: platformInvoke,
  sendOnUnload,
  saveImage: platformSaveImage,
  // The worker fills `fields` with what the model's `listedFields` makes of the head.
  listHeads: platformListHeads as (onScreen?: (screen: ScreenEntries) => void) => Promise<[NoteEntry[], string[]]>,
};

export function createBridge(transport: BridgeTransport = PLATFORM): Bridge {
  const call = transport.invoke;
  return {
    rootPath: () => call('root_path'),
    listHeads: transport.listHeads ?? (() => call('list_heads')),
    writeFile: (rel, content, expectedModifiedMs) =>
      call('write_file', expectedModifiedMs === undefined ? { rel, content } : { rel, content, expected_modified_ms: expectedModifiedMs }),
    writeFileOnUnload: (rel, content) => transport.sendOnUnload('write_file', { rel, content }),
    createNote: (dir, stem, content) => call('create_note', { dir, stem, content }),
    createNotebook: (rel) => call('create_notebook', { rel }),
    moveFile: (rel, toDir) => call('move_file', { rel, toDir }),
    deleteForever: (rel) => call('delete_forever', { rel }),
    openFolder: () => call('open_folder'),
    readText: (path) => call('read_text', { path }),
    readNote: (rel) => call('read_note', { rel }),
    saveText: (path, content) => call('save_text', { path, content }),
    keepConflictCopy: (rel, content) => call('keep_conflict_copy', { rel, content }),
    backupNow: (stamp, keep) => call('backup_now', { stamp, keep }),
    listBackups: () => call('list_backups'),
    openBackups: () => call('open_backups'),
    movePath: (from, to) => call('move_path', { from, to }),
    trashDir: (rel) => call('trash_dir', { rel }),
    emptyTrash: () => call('empty_trash'),
    saveImage: (dir, name, bytes) => transport.saveImage(dir, name, bytes),
    snapshot: (rel, content, force = false) => call('snapshot', { rel, content, force }),
    listHistory: (rel) => call('list_history', { rel }),
    readHistory: (rel, id) => call('read_history', { rel, id }),
    gitAvailable: () => call('git_available'),
    gitSync: (remote, branch, stamp) => call('git_sync', { remote, branch, stamp }),
  };
}
