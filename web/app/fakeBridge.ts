// An in-memory notes root behind the bridge interface, for controller tests.
// It follows the host's naming rules (free names, the trash) closely enough
// for the front end, logs every call, and lets a test hold a call open or
// make it fail.
import type { BackupResult, Bridge, NoteEntry, SyncResult } from './bridge';

type Gate = { kind: 'hold'; answered: Promise<string | null> } | { kind: 'fail'; text: string };

/** A call whose work is done but whose answer waits, as for a slow reply of the host. */
export interface Held {
  /** Answers the call with its result. */
  release(): void;
  /** Answers the call with an error text instead. */
  fail(text?: string): void;
}

export class FakeBridge implements Bridge {
  files = new Map<string, string>();
  dirs = new Set<string>();
  /** Every call in order: the command name followed by its arguments. */
  calls: Array<[string, ...unknown[]]> = [];
  /** Kept versions by rel, oldest first: every snapshot is kept (the host's two-minute rule is its own). */
  versions = new Map<string, Array<{ id: number; content: string }>>();
  /** What the next `git_sync` answers. */
  syncResult: SyncResult = { status: 'ok', message: 'Synced', conflicts: [] };
  gitInstalled = true;
  private gates = new Map<string, Gate[]>();
  private clock = 1_700_000_000_000;

  constructor(files: Record<string, string> = {}) {
    for (const [rel, content] of Object.entries(files)) this.put(rel, content);
  }

  /** The next call of `command` does its work at once but answers only on `release` or `fail`. */
  hold(command: string): Held {
    let answer!: (error: string | null) => void;
    const answered = new Promise<string | null>((resolve) => (answer = resolve));
    this.gate(command, { kind: 'hold', answered });
    return { release: () => answer(null), fail: (text = `${command} failed`) => answer(text) };
  }

  /** The next call of `command` fails with `text`. */
  failNext(command: string, text = `${command} failed`): void {
    this.gate(command, { kind: 'fail', text });
  }

  /** Names of the commands called so far. */
  commands(): string[] {
    return this.calls.map(([name]) => name);
  }

  private gate(command: string, gate: Gate) {
    const list = this.gates.get(command) ?? [];
    list.push(gate);
    this.gates.set(command, list);
  }

  private async run<T>(command: string, args: unknown[], body: () => T): Promise<T> {
    this.calls.push([command, ...args]);
    const gate = this.gates.get(command)?.shift();
    if (gate?.kind === 'fail') throw gate.text;
    // The host runs commands in arrival order: the work happens now, whatever the answer's delay.
    const result = body();
    if (gate?.kind === 'hold') {
      const error = await gate.answered;
      if (error !== null) throw error;
    }
    return result;
  }

  /** The `expectedModifiedMs` of every `write_file`, in order. */
  guards: Array<number | undefined> = [];
  /** Modification times by rel, on the fake's own clock. */
  mtimes = new Map<string, number>();

  /** Another program writes `rel`: the note as the host's change event carries it. */
  changeOutside(rel: string, content: string): { rel: string; content: string; modified_ms: number } {
    this.put(rel, content);
    return { rel, content, modified_ms: this.mtimes.get(rel)! };
  }

  private put(rel: string, content: string) {
    this.files.set(rel, content);
    this.mtimes.set(rel, ++this.clock);
    const parts = rel.split('/');
    for (let i = 1; i < parts.length; i++) this.dirs.add(parts.slice(0, i).join('/'));
  }

  private exists(rel: string) {
    return this.files.has(rel) || this.dirs.has(rel);
  }

  private freeName(dir: string, stem: string): string {
    const base = stem || 'untitled';
    const at = (name: string) => (dir ? `${dir}/${name}` : name);
    let rel = at(`${base}.md`);
    for (let n = 2; this.exists(rel); n++) rel = at(`${base}-${n}.md`);
    return rel;
  }

  private static listed(rel: string): boolean {
    const parts = rel.split('/');
    return parts.every((part, i) => part !== 'assets' && (!part.startsWith('.') || (i === 0 && part === '.trash')));
  }

  rootPath() {
    return this.run('root_path', [], () => '/home/user/Documents/TAVLO');
  }

  /** How much of the body a head holds (the host's is a kilobyte); by default every head is the whole text. */
  headBody = Infinity;

  private head(content: string): { content: string; complete: boolean } {
    let body = 0;
    if (content.startsWith('---\n') || content.startsWith('---\r\n')) {
      const close = content.indexOf('\n---', content[3] === '\r' ? 5 : 4);
      if (close >= 0) body = close + 4;
    }
    const end = Math.min(content.length, body + this.headBody);
    return { content: content.slice(0, end), complete: end === content.length };
  }

  listHeads() {
    return this.run('list_heads', [], (): [NoteEntry[], string[]] => {
      const notes = [...this.files]
        .filter(([rel]) => /\.md$/i.test(rel) && FakeBridge.listed(rel))
        .map(([rel, content]) => ({ rel, ...this.head(content), modified_ms: this.mtimes.get(rel) ?? 0 }));
      const folders = [...this.dirs].filter((d) => d !== '.trash' && FakeBridge.listed(d)).sort();
      return [notes, folders];
    });
  }

  writeFile(rel: string, content: string, expectedModifiedMs?: number) {
    // The guard is kept apart from the call log, which shows what was written.
    this.guards.push(expectedModifiedMs);
    return this.run('write_file', [rel, content], () => {
      if (expectedModifiedMs !== undefined && this.files.has(rel) && this.mtimes.get(rel) !== expectedModifiedMs) {
        throw `changed on disk: ${rel}`;
      }
      this.put(rel, content);
      return this.clock;
    });
  }

  writeFileOnUnload(rel: string, content: string) {
    return this.run('write_file_on_unload', [rel, content], () => {
      this.put(rel, content);
      return this.clock;
    });
  }

  createNote(dir: string, stem: string, content: string) {
    return this.run('create_note', [dir, stem, content], () => {
      const rel = this.freeName(dir, stem);
      this.put(rel, content);
      return rel;
    });
  }

  createNotebook(rel: string) {
    return this.run('create_notebook', [rel], () => {
      this.put(`${rel}/.keep`, '');
    });
  }

  moveFile(rel: string, toDir: string) {
    return this.run('move_file', [rel, toDir], () => {
      const content = this.files.get(rel);
      if (content === undefined) throw `No such file or directory (os error 2)`;
      const stem = rel.slice(rel.lastIndexOf('/') + 1).replace(/\.[^.]*$/, '');
      const to = this.freeName(toDir, stem);
      this.files.delete(rel);
      this.put(to, content);
      return to;
    });
  }

  movePath(from: string, to: string) {
    return this.run('move_path', [from, to], () => {
      if (!this.exists(from)) throw `not found: ${from}`;
      if (this.exists(to)) throw `"${to}" already exists`;
      this.relocate(from, to);
      return to;
    });
  }

  /** Moves a file or a folder with everything below it, as a rename does. */
  private relocate(from: string, to: string) {
    const inside = (rel: string) => rel === from || rel.startsWith(from + '/');
    for (const dir of [...this.dirs]) {
      if (inside(dir)) {
        this.dirs.delete(dir);
        this.dirs.add(to + dir.slice(from.length));
      }
    }
    for (const [rel, content] of [...this.files]) {
      if (inside(rel)) {
        this.files.delete(rel);
        this.put(to + rel.slice(from.length), content);
      }
    }
  }

  deleteForever(rel: string) {
    return this.run('delete_forever', [rel], () => {
      if (!rel.startsWith('.trash/')) throw 'only notes in Trash can be deleted';
      if (!this.files.delete(rel)) throw 'No such file or directory (os error 2)';
    });
  }

  emptyTrash() {
    return this.run('empty_trash', [], () => {
      for (const rel of [...this.files.keys()]) if (rel.startsWith('.trash/')) this.files.delete(rel);
      for (const dir of [...this.dirs]) if (dir.startsWith('.trash/')) this.dirs.delete(dir);
      this.dirs.add('.trash');
    });
  }

  snapshot(rel: string, content: string, force = false) {
    return this.run('snapshot', [rel, content, force], () => {
      const list = this.versions.get(rel) ?? [];
      list.push({ id: ++this.clock, content });
      this.versions.set(rel, list);
      return true;
    });
  }

  listHistory(rel: string) {
    return this.run('list_history', [rel], () => (this.versions.get(rel) ?? []).map((v) => v.id).reverse());
  }

  readHistory(rel: string, id: number) {
    return this.run('read_history', [rel, id], () => {
      const version = this.versions.get(rel)?.find((v) => v.id === id);
      if (!version) throw `not found: ${rel}`;
      return version.content;
    });
  }

  backupNow(stamp: string, keep: number) {
    return this.run('backup_now', [stamp, keep], (): BackupResult => ({ name: `TAVLO-${stamp}`, files: this.files.size }));
  }

  gitAvailable() {
    return this.run('git_available', [], () => this.gitInstalled);
  }

  gitSync(remote: string, branch: string, stamp: string) {
    return this.run('git_sync', [remote, branch, stamp], () => this.syncResult);
  }

  trashDir(rel: string) {
    return this.run('trash_dir', [rel], () => {
      if (!this.exists(rel)) throw `not found: ${rel}`;
      const name = rel.slice(rel.lastIndexOf('/') + 1);
      let to = `.trash/${name}`;
      for (let n = 2; this.exists(to); n++) to = `.trash/${name}-${n}`;
      this.relocate(rel, to);
      this.dirs.add('.trash');
      return to;
    });
  }

  // The commands below are not used by the controller's own operations.
  private unused(command: string, args: unknown[]): Promise<never> {
    return this.run(command, args, () => {
      throw `${command} is not available in the fake bridge`;
    });
  }
  openFolder() {
    return this.unused('open_folder', []);
  }
  /** Files outside the notes root, by absolute path, for `read_text` and `save_text`. */
  outside = new Map<string, string>();
  readText(path: string) {
    return this.run('read_text', [path], () => {
      const root = '/home/user/Documents/TAVLO/';
      const text = path.startsWith(root) ? this.files.get(path.slice(root.length)) : this.outside.get(path);
      if (text === undefined) throw `No such file or directory (os error 2)`;
      return text;
    });
  }
  readNote(rel: string) {
    return this.run('read_note', [rel], () => {
      const content = this.files.get(rel);
      if (content === undefined) throw `No such file or directory (os error 2)`;
      return { content, modified_ms: this.mtimes.get(rel)! };
    });
  }
  keepConflictCopy(rel: string, content: string) {
    return this.run('keep_conflict_copy', [rel, content], () => {
      const slash = rel.lastIndexOf('/');
      const name = rel.slice(slash + 1);
      const dot = name.lastIndexOf('.');
      const base = rel.slice(0, slash + 1) + (dot > 0 ? name.slice(0, dot) : name);
      const ext = dot > 0 ? name.slice(dot + 1) : 'md';
      for (let n = 1; ; n++) {
        const copy = `${base} (conflict${n === 1 ? '' : ' ' + n}).${ext}`;
        const existing = this.files.get(copy);
        if (existing === undefined) this.put(copy, content);
        else if (existing !== content) continue;
        return { rel: copy, modified_ms: this.mtimes.get(copy)! };
      }
    });
  }
  saveText(path: string, content: string) {
    return this.run('save_text', [path, content], () => void this.outside.set(path, content));
  }
  listBackups() {
    return this.unused('list_backups', []);
  }
  openBackups() {
    return this.unused('open_backups', []);
  }
  saveImage(dir: string, name: string, bytes: Blob | ArrayBuffer | Uint8Array) {
    return this.run('save_image', [dir, name], () => {
      const rel = `${dir ? dir + '/' : ''}assets/${name}`;
      this.put(rel, `<${bytes instanceof Blob ? bytes.size : bytes.byteLength} bytes>`);
      return `assets/${name}`;
    });
  }
}
