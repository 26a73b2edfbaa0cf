// The application controller: the one state holder of the window and every
// operation that changes notes on disk. Each such operation follows one
// discipline: write the pending edit, run the host command(s), re-read the
// library and select the note that should be current.
import { createStore, type StoreApi } from 'zustand/vanilla';
import {
  displayName,
  isTrashed,
  localTimestamp,
  notebookOf,
  parseListed,
  serializeNote,
  slugify,
  todayStamp,
  type Note,
  type Status,
} from '../model';
import { confirm as platformConfirm, listenForChanges, type ChangeChannel } from '../platform';
import type { ScreenEntries } from '../platform/listing';
import { getSettings as liveSettings, settingsStore } from '../settings';
import { bodiesSlice, type BodiesActions, type BodiesState } from './bodies';
import { createBridge, type Bridge } from './bridge';
import { editingSlice, type EditingActions, type EditingState } from './editing';
import { exportingSlice, type ExportingActions, type ExportingState } from './exporting';
import { historySlice, type HistoryActions, type HistoryState } from './history/slice';
import { importingSlice, type ImportingActions } from './importing';
import { pageEvents as defaultPageEvents, type PageEvents } from './lifecycle';
import { notebookSlice, type NotebookActions, type NotebookState } from './notebooks';
import { preferencesSlice, type PreferencesActions } from './preferences';
import { scheduleSlice, type ScheduleActions, type ScheduleSettings, type ScheduleState } from './schedules/slice';
import { drawScreen, leaveScreen, leftScreen, screenSlice, type ScreenActions, type ScreenState } from './screen';
import { searchSlice, type SearchActions, type SearchState } from './searching';
import { countNotes, defaultFolder, firstNote, indexOfRel, positionsOf, replaceAt, type View } from './select';
import { isOutsideChange, watchingSlice, type WatchingActions, type WatchingState } from './watching';

export type SaveState = 'saved' | 'saving' | 'error';

/** The fields of a note that an edit may change. */
export type NoteEdit = Partial<Pick<Note, 'title' | 'body' | 'status' | 'tags' | 'pinned'>>;

/** The settings the controller reads (a narrow view of the settings record). */
export interface ControllerSettings {
  confirmDelete: boolean;
  devLogOnStart: boolean;
}

export interface Timers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface ControllerOptions {
  bridge?: Bridge;
  timers?: Timers;
  getSettings?: () => ControllerSettings;
  /** Asks an OK / Cancel question; resolves true only for OK. */
  confirm?: (text: string) => Promise<boolean>;
  pageEvents?: PageEvents;
  /** The automatic backup check run once at start (the schedules' own unless given); its failures are ignored. */
  startBackup?: () => unknown;
  /** The settings store the schedules read and record in. */
  settings?: ScheduleSettings;
  /** Sends the host the library's first screen (the platform's own unless given). */
  writeFirstScreen?: (text: string) => Promise<unknown>;
  /** Opens the settings dialog at a section (a sync with no remote asks for one there). */
  openSettings?: (section: string) => void;
  /** Focuses the title field and selects its text (after a new untitled note). */
  focusTitle?: () => void;
  /** Closes the toolbar's export menu (an export has started). */
  closeExportMenu?: () => void;
  /** The host's channel of outside changes (the platform's own unless given). */
  changes?: ChangeChannel;
}

export interface AppState {
  notes: Note[];
  folders: string[];
  loaded: boolean;
  loadError: string;
  view: View;
  selectedNotebook: string | null;
  statusFilter: Status | 'all';
  tagFilter: string | null;
  currentRel: string | null;
  current: Note | null;
  saveState: SaveState;
  rootPath: string;
  toast: string;
  /** The newest edit of the current note not yet handed to a write. */
  pending: Note | null;
  tagDraft: string;
  selecting: boolean;
  selected: ReadonlySet<string>;
  /** Where a Shift-click range starts: the last card clicked without Shift. */
  selectionAnchor: string | null;
}

export interface AppActions {
  /** Starts the application once and attaches the page listeners; returns their detach. */
  start(): () => void;
  reload(select?: string | null): Promise<Note[]>;
  openNote(rel: string): Promise<void>;
  editCurrent(edit: NoteEdit): void;
  flushSave(options?: { unloading?: boolean }): Promise<void>;
  newNote(options?: { dir?: string; title?: string; body?: string; tags?: string[]; keptLines?: readonly string[] }): Promise<void>;
  newFromTemplate(rel: string): Promise<void>;
  openDevLog(): Promise<void>;
  removeCurrent(): Promise<void>;
  restoreCurrent(): Promise<void>;
  moveNoteWithImages(rel: string, target: string): Promise<string>;
  moveNotes(rels: readonly string[], target: string): Promise<void>;
  updateNotes(rels: readonly string[], change: (note: Note) => Note): Promise<void>;
  trashNotes(rels: readonly string[]): Promise<void>;
  restoreNotes(rels: readonly string[]): Promise<void>;
  deleteNotesForever(rels: readonly string[]): Promise<void>;
  confirmEmptyTrash(): Promise<void>;
  showToast(text: string): void;
  chooseView(view: View): void;
  selectNotebook(rel: string): void;
  clearSelection(): void;
  setTagDraft(text: string): void;
  /** Installs the hook run after each successful write of an edit. */
  setAfterSave(hook: () => void): void;
}

export type App = AppState &
  AppActions &
  NotebookState &
  NotebookActions &
  EditingState &
  EditingActions &
  ImportingActions &
  ExportingState &
  ExportingActions &
  SearchState &
  SearchActions &
  HistoryState &
  HistoryActions &
  ScheduleState &
  ScheduleActions &
  PreferencesActions &
  WatchingState &
  WatchingActions &
  BodiesState &
  BodiesActions &
  ScreenState &
  ScreenActions;
export type { EditorHandle } from './editing';
export type Controller = StoreApi<App>;

export const AUTOSAVE_MS = 600;
export const TOAST_MS = 2600;
export const FOCUS_DELAY_MS = 50;

const DEV_LOG_BODY = ['## Today', '', '- ', '', '## Blockers', '', '- ', '', '## Tomorrow', '', '- '].map((line) => line + '\n').join('');

const realTimers: Timers = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

function focusTitleField(): void {
  const field = globalThis.document?.querySelector<HTMLInputElement>('.title-input');
  field?.focus();
  field?.select();
}

export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message || reason.name;
  return String(reason);
}

const join = (folder: string, name: string) => (folder ? `${folder}/${name}` : name);

/** Distinct image names a body refers to as `](assets/NAME)` or `](./assets/NAME)`, URI-decoded. */
export function assetNames(body: string): string[] {
  const names = new Set<string>();
  for (const match of body.matchAll(/\]\((?:\.\/)?assets\/([^)\s]+)\)/g)) {
    let name = match[1];
    try {
      name = decodeURI(name);
    } catch {
      // a stray `%` that is no escape: the name is taken as written
    }
    names.add(name);
  }
  return [...names];
}

export function createController(options: ControllerOptions = {}): Controller {
  const bridge = options.bridge ?? createBridge();
  const timers = options.timers ?? realTimers;
  const getSettings = options.getSettings ?? liveSettings;
  const confirmFn = options.confirm ?? ((text: string) => platformConfirm(text));
  const events = options.pageEvents ?? defaultPageEvents;
  const focusTitle = options.focusTitle ?? focusTitleField;

  let autosave: unknown = null;
  let toastTimer: unknown = null;
  let afterSave: () => void = () => {};
  let started = false;

  // Write bookkeeping. Every edit gets a number; a write carries the number
  // of the edit it holds. Writes go out one after another (`chain`), so the
  // host receives them in edit order, and a write older than one already
  // sent is dropped: the newest edit is always the last to land.
  let editSeq = 0;
  let pendingSeq = 0;
  let sentSeq = 0;
  let chain: Promise<void> = Promise.resolve();
  let queued = 0;
  // The newest ordinary write not yet answered; resent if the page goes away meanwhile.
  let unanswered: { note: Note; content: string; seq: number } | null = null;
  // Edited versions not yet confirmed on disk, by rel: a listing never replaces them.
  const unconfirmed = new Map<string, Note>();
  // When the page last edited a note or sent or saw a write of it, on one clock
  // that also marks when each listing was asked for: a listing asked for before
  // that moment may hold an older text, so it never replaces the page's record.
  let clock = 0;
  const touched = new Map<string, number>();
  const touch = (rel: string) => touched.set(rel, ++clock);
  // The newest listing applied so far: an older one answering late is not applied over it.
  let appliedAsk = 0;
  // Notes that left the disk, on the same clock: a listing asked for before does not bring them back.
  const goneAt = new Map<string, number>();
  // The modification time the page last saw of a note it wrote or was told of,
  // newer than the listing's; a write is only made over that file.
  const seen = new Map<string, number>();
  // The last texts the page sent for each note: a write that failed may still have
  // landed, and its text found on disk later is the page's own, not another's.
  const sentTexts = new Map<string, string[]>();
  const SENT_KEPT = 4;

  const store = createStore<App>()((set, get, api) => {
    async function ask(text: string): Promise<boolean> {
      try {
        return (await confirmFn(text)) === true;
      } catch {
        return false;
      }
    }

    // Notes that were moved or deleted: a kept failed edit must not bring the old file back.
    function forget(rels: readonly string[]) {
      for (const rel of rels) unconfirmed.delete(rel);
      const { pending } = get();
      if (pending !== null && rels.includes(pending.rel)) set({ pending: null });
    }

    function clearCurrentIf(test: (rel: string) => boolean) {
      const { currentRel } = get();
      if (currentRel !== null && test(currentRel)) set({ currentRel: null, current: null });
    }

    function diskTime(rel: string): number | undefined {
      const known = seen.get(rel);
      if (known !== undefined) return known;
      const { notes } = get();
      const at = indexOfRel(notes, rel);
      const ms = at === undefined ? 0 : notes[at].modifiedMs;
      return ms > 0 ? ms : undefined;
    }

    // A guarded write found the note changed by another program: its text is kept
    // beside the note, and the page's text then goes into the note.
    async function writeKeepingTheirs(rel: string, content: string): Promise<number> {
      const root = get().rootPath || (await bridge.rootPath());
      let theirs: string | null = null;
      try {
        theirs = await bridge.readText(`${root}/${rel}`);
      } catch {
        // gone meanwhile: nothing of theirs to keep
      }
      const own = theirs !== null && (theirs === content || (sentTexts.get(rel) ?? []).includes(theirs));
      if (theirs !== null && !own) await get().keepBeside(rel, theirs);
      return bridge.writeFile(rel, content);
    }

    async function write(note: Note, content: string, seq: number, keepalive: boolean): Promise<void> {
      if (seq < sentSeq) {
        // A newer version of the note has gone out already.
        if (!keepalive) queued--;
        return;
      }
      sentSeq = seq;
      touch(note.rel);
      if (!keepalive) unanswered = { note, content, seq };
      const sent = sentTexts.get(note.rel) ?? [];
      sentTexts.set(note.rel, [content, ...sent.filter((text) => text !== content)].slice(0, SENT_KEPT));
      let ok = true;
      let written: number | undefined;
      try {
        // The last write of a page going away cannot wait for a conflict copy: it is not guarded.
        written = await (keepalive ? bridge.writeFileOnUnload(note.rel, content) : bridge.writeFile(note.rel, content, diskTime(note.rel)));
      } catch (reason) {
        ok = false;
        if (isOutsideChange(reason)) {
          try {
            written = await writeKeepingTheirs(note.rel, content);
            ok = true;
          } catch {
            // reported below as any failed write
          }
        }
      }
      if (ok && typeof written === 'number') seen.set(note.rel, written);
      touch(note.rel);
      if (!keepalive) {
        queued--;
        if (unanswered?.seq === seq) unanswered = null;
      }
      if (ok) {
        if (unconfirmed.get(note.rel) === note) unconfirmed.delete(note.rel);
        set({ saveState: get().pending !== null || queued > 0 ? 'saving' : 'saved' });
        bridge.snapshot(note.rel, content, false).catch(() => {});
        try {
          afterSave();
        } catch {
          // the hook's own failures are its business
        }
        return;
      }
      // Keep the failed edit for the next flush (switching notes, closing,
      // Ctrl+S), unless a newer edit has been made since.
      if (seq === editSeq && get().pending === null) {
        pendingSeq = seq;
        set({ pending: note });
      } else if (unconfirmed.get(note.rel) === note) {
        unconfirmed.delete(note.rel);
      }
      set({ saveState: 'error' });
    }

    async function flushSave({ unloading = false }: { unloading?: boolean } = {}): Promise<void> {
      if (autosave !== null) {
        timers.clearTimeout(autosave);
        autosave = null;
      }
      const note = get().pending;
      if (note === null) {
        if (unloading) {
          // A write still on its way may be cut off with the page: send it again so it
          // outlives it (`write` drops it if a newer text has gone out since).
          if (unanswered) void write(unanswered.note, unanswered.content, unanswered.seq, true);
          return;
        }
        await chain;
        return;
      }
      const seq = pendingSeq;
      set({ pending: null });
      const content = serializeNote(note);
      if (unloading) {
        // The page may be gone before earlier writes answer: send at once.
        await write(note, content, seq, true);
        return;
      }
      queued++;
      const done = chain.then(() => write(note, content, seq, false));
      chain = done;
      await done;
    }

    /**
     * Re-reads the library. `select` re-selects that note; `extra` joins the
     * same commit (at start the first note and the root path are drawn with
     * the library, not a frame later).
     */
    async function reload(select?: string | null, extra?: (notes: Note[]) => Partial<App>, onScreen?: (screen: ScreenEntries) => void): Promise<Note[]> {
      const asked = ++clock;
      let listing;
      try {
        listing = await bridge.listHeads(onScreen);
      } catch (reason) {
        set({ loadError: errorText(reason), loaded: true, firstScreen: null });
        return [];
      }
      if (asked < appliedAsk) {
        // A newer listing is drawn already; this one only re-selects.
        const found = select != null ? get().notes.find((note) => note.rel === select) : undefined;
        if (found) set({ currentRel: found.rel, current: found });
        return get().notes;
      }
      appliedAsk = asked;
      const [entries, folders] = listing;
      const mine = newerThanListing(asked);
      const whole = wholeCurrent();
      for (const [rel, at] of touched) if (at <= asked) touched.delete(rel);
      const listed = goneAt.size === 0 ? entries : entries.filter((entry) => !((goneAt.get(entry.rel) ?? 0) > asked));
      for (const [rel, at] of goneAt) if (at <= asked) goneAt.delete(rel);
      // The listing's times are the newest for every note it read after the page last wrote it.
      for (const rel of seen.keys()) if (!unconfirmed.has(rel) && !mine.has(rel)) seen.delete(rel);
      let keptCurrent: Note | undefined;
      // Most listings (the first of all) come with nothing of the page's own to keep.
      const ownNotes = unconfirmed.size > 0 || mine.size > 0;
      const notes = listed.map((entry) => {
        const own = ownNotes ? (unconfirmed.get(entry.rel) ?? mine.get(entry.rel)) : undefined;
        if (own) return own;
        // Listed by its head, or by its fields alone: the whole text the page holds is kept while its file's time is one it knows.
        if (whole && entry.rel === whole.note.rel && (entry.complete === false || entry.bare) && whole.times.includes(entry.modified_ms)) {
          keptCurrent = whole.note.modifiedMs === entry.modified_ms ? whole.note : { ...whole.note, modifiedMs: entry.modified_ms };
          return keptCurrent;
        }
        return parseListed(entry);
      });
      const patch: Partial<App> = { notes, folders, loaded: true, firstScreen: null };
      const screen = get().firstScreen;
      if (screen) Object.assign(patch, leaveScreen(screen, notes, listed === entries && !ownNotes, get()));
      if (keptCurrent && keptCurrent !== whole?.note) patch.current = keptCurrent;
      if (select != null) {
        const found = notes.find((note) => note.rel === select);
        if (found) Object.assign(patch, { currentRel: found.rel, current: found });
      }
      if (extra) Object.assign(patch, extra(notes));
      set(patch);
      // The list leaves the first screen's cards for the whole library in a task of its own.
      if (screen) await leftScreen(get, set);
      return notes;
    }

    /**
     * The open note when the page holds it whole, with the times its file may have
     * while it still holds that text (as read, as last written): a listing of heads
     * then keeps it rather than its head.
     */
    function wholeCurrent(): { note: Note; times: number[] } | null {
      const { current } = get();
      if (!current || current.partial) return null;
      const written = seen.get(current.rel);
      return { note: current, times: written === undefined ? [current.modifiedMs] : [current.modifiedMs, written] };
    }

    /** The page's own records of the notes it touched after `asked`: newer than that listing's texts. */
    function newerThanListing(asked: number): Map<string, Note> {
      const mine = new Map<string, Note>();
      const { current, notes } = get();
      let positions: ReadonlyMap<string, number> | null = null;
      for (const [rel, at] of touched) {
        if (at <= asked) continue;
        if (current?.rel === rel) {
          mine.set(rel, current);
          continue;
        }
        positions ??= positionsOf(notes);
        const index = positions.get(rel);
        if (index !== undefined) mine.set(rel, notes[index]);
      }
      return mine;
    }

    // Sends the page's unsaved text of `rel` again (after the other text was kept beside it).
    async function rewrite(rel: string): Promise<void> {
      const pending = get().pending;
      if (pending !== null && pending.rel === rel) return flushSave();
      const note = unconfirmed.get(rel);
      if (!note) return;
      if (pending !== null) await flushSave();
      const seq = ++editSeq;
      queued++;
      const done = chain.then(() => write(note, serializeNote(note), seq, false));
      chain = done;
      await done;
    }

    function unsaved(rel: string): Note | null {
      const pending = get().pending;
      if (pending !== null && pending.rel === rel) return pending;
      return unconfirmed.get(rel) ?? null;
    }

    async function startSequence() {
      // The path is only shown, and the library works without it: asked
      // alongside the listing, it usually arrives first and is drawn with it.
      let rootPath: string | null = null;
      const loading = reload(
        undefined,
        (notes) => {
          const extra: Partial<App> = rootPath === null ? {} : { rootPath };
          const first = get().currentRel === null ? firstNote(notes) : undefined;
          if (first) Object.assign(extra, { currentRel: first.rel, current: first });
          return extra;
        },
        // The library's first screen, when the host kept one, is drawn while the notes behind it are made.
        (screen) => drawScreen(get, set, screen, rootPath === null ? {} : { rootPath }),
      );
      const root = bridge.rootPath().then(
        (path) => (rootPath = path),
        () => null,
      );
      await loading;
      get().applyEarlyChanges();
      if (getSettings().devLogOnStart) void get().openDevLog();
      const path = await root;
      if (path !== null && get().rootPath !== path) set({ rootPath: path });
      try {
        await (options.startBackup ?? get().backupAtStart)();
      } catch {
        // automatic backups fail silently and are tried again at the next start
      }
    }

    async function moveNoteWithImages(rel: string, target: string): Promise<string> {
      const listed = get().notes.find((n) => n.rel === rel);
      const source = listed ? listed.notebook : notebookOf(rel);
      // The images it names may be anywhere in its body.
      const note = listed && source !== target ? await get().wholeNote(listed).catch(() => listed) : listed;
      const moved = await bridge.moveFile(rel, target);
      if (note && source !== target) {
        for (const name of assetNames(note.body)) {
          try {
            await bridge.movePath(join(source, `assets/${name}`), join(target, `assets/${name}`));
          } catch {
            // a missing or clashing image does not stop the move
          }
        }
      }
      return moved;
    }

    return {
      notes: [],
      folders: [],
      loaded: false,
      loadError: '',
      view: 'all',
      selectedNotebook: null,
      statusFilter: 'all',
      tagFilter: null,
      currentRel: null,
      current: null,
      saveState: 'saved',
      rootPath: '',
      toast: '',
      pending: null,
      tagDraft: '',
      selecting: false,
      selected: new Set<string>(),
      selectionAnchor: null,

      start() {
        const detach = events.attach({
          focus: () => get().focusChanged(),
          // The pending edit first: the screen is kept only of a library with nothing unsaved.
          close: () => flushSave().then(() => get().keepScreenNow()),
          unload: () => void flushSave({ unloading: true }),
        });
        const stopSchedules = get().startSchedules();
        const stopWatching = get().watchChanges();
        const stopKeeping = get().keepWhole();
        const stopScreen = get().keepFirstScreen();
        if (!started) {
          started = true;
          void startSequence();
        }
        return () => {
          stopKeeping();
          stopScreen();
          stopWatching();
          stopSchedules();
          detach();
        };
      },

      ...notebookSlice({ get, set, bridge, ask, forget, errorText }),
      ...editingSlice({ get, set, bridge, errorText }),
      ...importingSlice({ get, set, bridge }),
      ...exportingSlice({ get, set, bridge, errorText, closeExportMenu: options.closeExportMenu }),
      ...searchSlice({ get, set, subscribe: api.subscribe }),
      ...historySlice({ get, set, bridge }),
      ...watchingSlice({
        get,
        set,
        bridge,
        channel: options.changes ?? listenForChanges,
        reload,
        disk: { get: diskTime, set: (rel, ms) => seen.set(rel, ms) },
        unsaved,
        rewrite,
        touch,
        gone(rels) {
          forget(rels);
          for (const rel of rels) goneAt.set(rel, ++clock);
        },
      }),
      ...scheduleSlice({ get, set, bridge, timers, errorText, settings: options.settings ?? settingsStore, openSettings: (section) => options.openSettings?.(section) }),
      ...preferencesSlice({ get, bridge, open: options.openSettings, errorText }),
      ...bodiesSlice({ get, set, subscribe: api.subscribe, bridge, errorText }),
      ...screenSlice({ get, subscribe: api.subscribe, timers, write: options.writeFirstScreen }),

      reload,
      flushSave,
      moveNoteWithImages,

      async openNote(rel) {
        await flushSave();
        let note = get().notes.find((n) => n.rel === rel);
        if (note?.partial) {
          // Read whole before it shows: the note before stays until then.
          try {
            note = await get().wholeNote(note);
          } catch (reason) {
            get().showToast(errorText(reason));
            return;
          }
          const at = indexOfRel(get().notes, rel);
          if (at === undefined) return;
          const listed = get().notes[at];
          // A newer record came meanwhile (an outside change): that one is shown.
          if (!listed.partial || listed.modifiedMs !== note.modifiedMs) note = listed;
          else set({ notes: replaceAt(get().notes, at, note) });
        }
        if (note) set({ currentRel: rel, current: note, tagDraft: '' });
      },

      editCurrent(edit) {
        const current = get().current;
        // A note known by its head alone is never edited: its body would be cut short.
        if (!current || current.partial) return;
        const next: Note = { ...current, updated: localTimestamp() };
        if (edit.title !== undefined) next.title = edit.title;
        if (edit.body !== undefined) next.body = edit.body;
        if (edit.status !== undefined) next.status = edit.status;
        if (edit.tags !== undefined) next.tags = edit.tags;
        if (edit.pinned !== undefined) next.pinned = edit.pinned;
        const previous = get().pending;
        // Only a failed write of another note can still wait here; it was not retried, so it is dropped.
        if (previous !== null && previous.rel !== next.rel && unconfirmed.get(previous.rel) === previous) unconfirmed.delete(previous.rel);
        pendingSeq = ++editSeq;
        unconfirmed.set(next.rel, next);
        touch(next.rel);
        set((state) => {
          // One record replaced in place: the list's readers then update only that note.
          const at = indexOfRel(state.notes, next.rel);
          return { current: next, pending: next, notes: at === undefined ? state.notes : replaceAt(state.notes, at, next), saveState: 'saving' };
        });
        if (autosave !== null) timers.clearTimeout(autosave);
        autosave = timers.setTimeout(() => {
          autosave = null;
          void flushSave();
        }, AUTOSAVE_MS);
      },

      async newNote({ dir, title, body, tags, keptLines } = {}) {
        await flushSave();
        const folder = dir ?? defaultFolder(get());
        const name = title ?? 'Untitled';
        const now = localTimestamp();
        const record = { title: name, status: 'active' as const, tags: tags ?? [], pinned: false, created: now, updated: now, body: body ?? '', keptLines };
        const stem = name === 'Untitled' ? slugify('note-' + now.replace(/[-:T]/g, '').slice(0, 12)) : slugify(name);
        let rel: string;
        try {
          rel = await bridge.createNote(folder, stem, serializeNote(record));
        } catch {
          return;
        }
        if (get().view === 'trash' || get().view === 'pinned') set({ view: 'all', selected: new Set() });
        await reload(rel);
        timers.setTimeout(() => (name === 'Untitled' ? focusTitle() : get().focusEditor()), FOCUS_DELAY_MS);
      },

      async newFromTemplate(rel) {
        const listed = get().notes.find((note) => note.rel === rel);
        if (!listed) return;
        let template: Note;
        try {
          template = await get().wholeNote(listed);
        } catch (reason) {
          get().showToast(errorText(reason));
          return;
        }
        await get().newNote({ title: template.title, body: template.body, tags: template.tags, keptLines: template.keptLines });
      },

      async openDevLog() {
        const rel = `dev-log/${todayStamp()}.md`;
        set({ view: 'devlog', selectedNotebook: null, selected: new Set() });
        if (get().notes.some((note) => note.rel === rel)) {
          await get().openNote(rel);
          return;
        }
        await flushSave();
        const now = localTimestamp();
        const record = { title: `Dev log \u2014 ${todayStamp()}`, status: 'active' as const, tags: ['log'], pinned: false, created: now, updated: now, body: DEV_LOG_BODY };
        try {
          await bridge.writeFile(rel, serializeNote(record));
        } catch {
          return;
        }
        await reload(rel);
      },

      async removeCurrent() {
        const note = get().current;
        if (!note) return;
        await flushSave();
        try {
          if (isTrashed(note)) {
            if (getSettings().confirmDelete && !(await ask(`Delete "${note.title}" forever?`))) return;
            await bridge.deleteForever(note.rel);
          } else {
            await bridge.moveFile(note.rel, '.trash');
          }
        } catch {
          return;
        }
        forget([note.rel]);
        clearCurrentIf((rel) => rel === note.rel);
        await reload();
      },

      async restoreCurrent() {
        const note = get().current;
        if (!note) return;
        let rel: string;
        try {
          rel = await bridge.moveFile(note.rel, 'inbox');
        } catch {
          return;
        }
        await reload(rel);
      },

      async moveNotes(rels, target) {
        await flushSave();
        const { currentRel } = get();
        let movedCurrent: string | null = null;
        let moved = 0;
        for (const rel of rels) {
          const note = get().notes.find((n) => n.rel === rel);
          if (!note || note.notebook === target) continue;
          try {
            const to = await moveNoteWithImages(rel, target);
            forget([rel]);
            moved++;
            if (rel === currentRel) movedCurrent = to;
          } catch {
            // this note stays; the others go on
          }
        }
        get().clearSelection();
        await reload(movedCurrent ?? currentRel);
        if (moved > 0) get().showToast(`Moved ${countNotes(moved)} to ${displayName(target)}`);
      },

      async updateNotes(rels, change) {
        await flushSave();
        for (const rel of rels) {
          const listed = get().notes.find((n) => n.rel === rel);
          if (!listed) continue;
          try {
            // Rewritten whole: a note known by its head is read first.
            const note = await get().wholeNote(listed);
            touch(note.rel);
            // Only over the text the page has seen (for a note just read whole, that text): one changed outside meanwhile is skipped.
            const guard = listed.partial ? note.modifiedMs : diskTime(rel);
            await bridge.writeFile(note.rel, serializeNote({ ...change(note), updated: localTimestamp() }), guard);
          } catch {
            // this note keeps its old text; the others go on
          }
        }
        await reload(get().currentRel);
      },

      async trashNotes(rels) {
        await flushSave();
        for (const rel of rels) {
          try {
            await bridge.moveFile(rel, '.trash');
            forget([rel]);
          } catch {
            // skipped; the count below still names every note asked for
          }
        }
        clearCurrentIf((rel) => rels.includes(rel));
        get().clearSelection();
        await reload();
        get().showToast(`Moved ${countNotes(rels.length)} to Trash`);
      },

      async restoreNotes(rels) {
        for (const rel of rels) {
          try {
            await bridge.moveFile(rel, 'inbox');
          } catch {
            // skipped
          }
        }
        clearCurrentIf((rel) => rels.includes(rel));
        get().clearSelection();
        await reload();
        get().showToast(`Restored ${countNotes(rels.length)} to Inbox`);
      },

      async deleteNotesForever(rels) {
        if (!(await ask(`Delete ${countNotes(rels.length)} forever? This can't be undone.`))) return;
        for (const rel of rels) {
          try {
            await bridge.deleteForever(rel);
            forget([rel]);
          } catch {
            // skipped
          }
        }
        clearCurrentIf((rel) => rels.includes(rel));
        get().clearSelection();
        await reload();
      },

      async confirmEmptyTrash() {
        const count = get().notes.filter(isTrashed).length;
        const question = count === 0 ? 'Empty Trash?' : `Delete all ${countNotes(count)} in Trash forever? This can't be undone.`;
        if (!(await ask(question))) return;
        try {
          await bridge.emptyTrash();
        } catch (reason) {
          get().showToast(errorText(reason));
        }
        const { current } = get();
        if (current && isTrashed(current)) set({ currentRel: null, current: null });
        get().clearSelection();
        await reload();
      },

      showToast(text) {
        set({ toast: text });
        if (toastTimer !== null) timers.clearTimeout(toastTimer);
        toastTimer = timers.setTimeout(() => {
          toastTimer = null;
          set({ toast: '' });
        }, TOAST_MS);
      },

      chooseView(view) {
        set({ view, selectedNotebook: null, statusFilter: 'all', tagFilter: null, selected: new Set() });
      },

      selectNotebook(rel) {
        set({ view: 'all', selectedNotebook: rel, statusFilter: 'all', tagFilter: null, selected: new Set() });
      },

      clearSelection() {
        set({ selected: new Set() });
      },

      setTagDraft(text) {
        set({ tagDraft: text });
      },

      setAfterSave(hook) {
        afterSave = hook;
      },
    };
  });
  return store;
}
