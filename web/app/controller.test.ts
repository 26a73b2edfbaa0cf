import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseNote, serializeNote, type Note } from '../model';
import { createController, assetNames, type ControllerSettings } from './controller';
import { FakeBridge } from './fakeBridge';
import type { PageHandlers } from './lifecycle';

const NOW = new Date(2025, 5, 7, 8, 9, 10); // 2025-06-07T08:09:10 local

function file(title: string, fields: Partial<Note> = {}): string {
  return serializeNote({
    title,
    status: 'active',
    tags: [],
    pinned: false,
    created: '2025-01-01T00:00:00',
    updated: '2025-01-01T00:00:00',
    body: `${title} body`,
    ...fields,
  });
}

const LIBRARY = {
  'inbox/a.md': file('A', { updated: '2025-03-01T00:00:00' }),
  'inbox/b.md': file('B', { updated: '2025-04-01T00:00:00' }),
  'tavlo-app/p.md': file('Pinned', { pinned: true, updated: '2024-01-01T00:00:00' }),
  '.trash/old.md': file('Old', { updated: '2025-05-01T00:00:00' }),
};

function setup(files: Record<string, string> = LIBRARY, settings: Partial<ControllerSettings> = {}) {
  const bridge = new FakeBridge(files);
  const questions: string[] = [];
  const answers: boolean[] = [];
  let handlers: PageHandlers | null = null;
  const focusTitle = vi.fn();
  const startBackup = vi.fn();
  const controller = createController({
    bridge,
    getSettings: () => ({ confirmDelete: true, devLogOnStart: false, ...settings }),
    confirm: async (text) => {
      questions.push(text);
      return answers.shift() ?? true;
    },
    pageEvents: {
      attach(h) {
        handlers = h;
        return () => (handlers = null);
      },
    },
    focusTitle,
    startBackup,
  });
  const app = () => controller.getState();
  const body = (rel: string) => (bridge.files.has(rel) ? parseNote(rel, bridge.files.get(rel)!).body : undefined);
  const writes = () => bridge.calls.filter(([c]) => c === 'write_file').map(([, rel, content]) => [rel, parseNote(String(rel), String(content)).body]);
  const page = () => handlers!;
  return { bridge, controller, app, body, writes, questions, answers, page, focusTitle, startBackup };
}

/** Starts the app and waits for the start sequence. */
async function started(t: ReturnType<typeof setup>) {
  t.app().start();
  await vi.advanceTimersByTimeAsync(0);
  return t;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe('start', () => {
  it('opens the pinned note first, asks the root path, runs the backup check, writes nothing', async () => {
    const t = await started(setup());
    expect(t.app()).toMatchObject({ loaded: true, currentRel: 'tavlo-app/p.md', rootPath: '/home/user/Documents/TAVLO' });
    expect(t.app().current?.title).toBe('Pinned');
    expect(t.startBackup).toHaveBeenCalledTimes(1);
    expect(t.bridge.commands()).toEqual(['list_heads', 'root_path']);
  });

  it('without pinned notes opens the newest note outside the trash', async () => {
    const { 'tavlo-app/p.md': _, ...rest } = LIBRARY;
    const t = await started(setup(rest));
    expect(t.app().currentRel).toBe('inbox/b.md');
  });

  it('opens the dev log once when the setting asks for it, even if started twice', async () => {
    const t = setup(LIBRARY, { devLogOnStart: true });
    t.app().start()();
    t.app().start();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.app()).toMatchObject({ currentRel: 'dev-log/2025-06-07.md', view: 'devlog' });
    expect(t.writes()).toHaveLength(1);
  });

  it('a failed listing keeps the library, records the error and answers an empty list', async () => {
    const t = await started(setup());
    t.bridge.failNext('list_heads', 'disk gone');
    expect(await t.app().reload('inbox/a.md')).toEqual([]);
    expect(t.app()).toMatchObject({ loadError: 'disk gone', loaded: true, currentRel: 'tavlo-app/p.md' });
    expect(t.app().notes).toHaveLength(4);
  });

  it('window focus re-reads the current note unless an edit is pending', async () => {
    const t = await started(setup());
    t.bridge.files.set('tavlo-app/p.md', file('Changed elsewhere', { pinned: true }));
    t.page().focus();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.app().current?.title).toBe('Changed elsewhere');

    t.app().editCurrent({ title: 'Mine' });
    t.page().focus();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.bridge.commands().filter((c) => c === 'list_heads')).toHaveLength(2);
    expect(t.app().current?.title).toBe('Mine');
  });
});

describe('listings read before an edit or a save', () => {
  it('typing right after a focus keeps the typed text, on screen and on disk', async () => {
    const t = await started(setup());
    const listing = t.bridge.hold('list_heads');
    t.page().focus(); // the listing is read now, before the typing
    t.app().editCurrent({ body: 'typed after focus' });
    await vi.advanceTimersByTimeAsync(600);
    expect(t.body('tavlo-app/p.md')).toBe('typed after focus');
    listing.release();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.app().current?.body).toBe('typed after focus');
    expect(t.app().notes.find((n) => n.rel === 'tavlo-app/p.md')?.body).toBe('typed after focus');
    t.app().editCurrent({ title: 'Then a title' });
    await vi.advanceTimersByTimeAsync(600);
    expect(parseNote('tavlo-app/p.md', t.bridge.files.get('tavlo-app/p.md')!)).toMatchObject({ title: 'Then a title', body: 'typed after focus' });
  });

  it('a listing asked for after the last save replaces the record; a late older one is not drawn over a newer', async () => {
    const t = await started(setup());
    t.app().editCurrent({ body: 'saved' });
    await vi.advanceTimersByTimeAsync(600);
    const older = t.bridge.hold('list_heads');
    const first = t.app().reload('tavlo-app/p.md');
    t.bridge.files.set('inbox/a.md', file('A changed elsewhere'));
    await t.app().reload('tavlo-app/p.md');
    older.release();
    await first;
    expect(t.app().notes.find((n) => n.rel === 'inbox/a.md')?.title).toBe('A changed elsewhere');
    t.bridge.files.set('tavlo-app/p.md', file('Pinned changed elsewhere', { pinned: true }));
    await t.app().reload('tavlo-app/p.md');
    expect(t.app().current?.title).toBe('Pinned changed elsewhere');
  });
});

describe('editing and saving', () => {
  it('writes once, 600 ms after the last edit, then asks a snapshot', async () => {
    const t = await started(setup());
    t.app().editCurrent({ body: 'a' });
    expect(t.app().current).toMatchObject({ body: 'a', updated: '2025-06-07T08:09:10' });
    expect(t.app().notes.find((n) => n.rel === 'tavlo-app/p.md')?.body).toBe('a');
    expect(t.app().saveState).toBe('saving');
    await vi.advanceTimersByTimeAsync(500);
    t.app().editCurrent({ body: 'ab' });
    await vi.advanceTimersByTimeAsync(599);
    expect(t.writes()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.writes()).toEqual([['tavlo-app/p.md', 'ab']]);
    expect(t.app().saveState).toBe('saved');
    expect(t.bridge.calls.at(-1)).toEqual(['snapshot', 'tavlo-app/p.md', t.bridge.files.get('tavlo-app/p.md'), false]);
  });

  it('an edit during a write stays pending, keeps "saving" and is written by its own timer', async () => {
    const t = await started(setup());
    const afterSave = vi.fn();
    t.app().setAfterSave(afterSave);
    const first = t.bridge.hold('write_file');
    t.app().editCurrent({ body: 'one' });
    await vi.advanceTimersByTimeAsync(600);
    t.app().editCurrent({ body: 'two' });
    first.release();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.app().saveState).toBe('saving');
    expect(t.app().pending?.body).toBe('two');
    await vi.advanceTimersByTimeAsync(600);
    expect(t.writes().map(([, b]) => b)).toEqual(['one', 'two']);
    expect(t.body('tavlo-app/p.md')).toBe('two');
    expect(t.app().saveState).toBe('saved');
    expect(afterSave).toHaveBeenCalledTimes(2);
  });

  it('a flush during a slow write waits for it, so the newer text lands last', async () => {
    const t = await started(setup());
    const first = t.bridge.hold('write_file');
    t.app().editCurrent({ body: 'one' });
    await vi.advanceTimersByTimeAsync(600);
    t.app().editCurrent({ body: 'two' });
    await vi.advanceTimersByTimeAsync(600);
    expect(t.writes().map(([, b]) => b)).toEqual(['one']);
    expect(t.app().saveState).toBe('saving');
    first.release();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.writes().map(([, b]) => b)).toEqual(['one', 'two']);
    expect(t.body('tavlo-app/p.md')).toBe('two');
    expect(t.app().saveState).toBe('saved');
  });

  it('a failed write shows the error, keeps the edit, and writes it at the next flush', async () => {
    const t = await started(setup());
    t.bridge.failNext('write_file', 'No space left on device (os error 28)');
    t.app().editCurrent({ title: 'Kept' });
    await vi.advanceTimersByTimeAsync(600);
    expect(t.app().saveState).toBe('error');
    expect(t.app().current?.title).toBe('Kept');
    expect(parseNote('tavlo-app/p.md', t.bridge.files.get('tavlo-app/p.md')!).title).toBe('Pinned');
    expect(t.bridge.commands()).not.toContain('snapshot');

    // A re-read of the library does not bring the old text back over the unsaved edit.
    await t.app().reload('tavlo-app/p.md');
    expect(t.app().current?.title).toBe('Kept');

    await t.app().openNote('inbox/a.md');
    expect(parseNote('tavlo-app/p.md', t.bridge.files.get('tavlo-app/p.md')!).title).toBe('Kept');
    expect(t.app().saveState).toBe('saved');
  });

  it('a failed write followed by a newer edit writes only the newer one', async () => {
    const t = await started(setup());
    const first = t.bridge.hold('write_file');
    t.app().editCurrent({ body: 'one' });
    await vi.advanceTimersByTimeAsync(600);
    t.app().editCurrent({ body: 'two' });
    first.fail();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.app().saveState).toBe('error');
    await vi.advanceTimersByTimeAsync(600);
    expect(t.body('tavlo-app/p.md')).toBe('two');
    expect(t.app().saveState).toBe('saved');
    await t.app().flushSave();
    // 'one' reached the disk unanswered: the guarded 'two' is refused once, finds the
    // page's own text there (no conflict copy) and is written.
    expect(t.writes().map(([, b]) => b)).toEqual(['one', 'two', 'two']);
    expect([...t.bridge.files.keys()].some((rel) => rel.includes('(conflict)'))).toBe(false);
  });

  it('an edit replaces the open note in the list at its place, the other records untouched, after a re-read too', async () => {
    const t = await started(setup());
    const check = (title: string) => {
      const before = t.app().notes;
      const at = before.findIndex((n) => n.rel === 'inbox/a.md');
      t.app().editCurrent({ title });
      const after = t.app().notes;
      expect(after).not.toBe(before);
      expect(after.map((n) => n.rel)).toEqual(before.map((n) => n.rel));
      after.forEach((n, i) => (i === at ? expect(n).toBe(t.app().current) : expect(n).toBe(before[i])));
      expect(after[at].title).toBe(title);
    };
    await t.app().openNote('inbox/a.md');
    check('One');
    check('Two');
    // A re-read lists the notes afresh (in another order here); the next edit still finds its note.
    t.bridge.files.set('inbox/0.md', file('Zero'));
    await t.app().reload();
    check('Three');
    // A note gone from the list is not put back by an edit.
    t.controller.setState({ notes: t.app().notes.filter((n) => n.rel !== 'inbox/a.md') });
    const without = t.app().notes;
    t.app().editCurrent({ title: 'Four' });
    expect(t.app().notes).toBe(without);
  });

  it('editing with no open note does nothing', async () => {
    const t = await started(setup({}));
    t.app().editCurrent({ body: 'x' });
    await vi.advanceTimersByTimeAsync(600);
    expect(t.app().pending).toBeNull();
    expect(t.writes()).toEqual([]);
  });
});

describe('closing', () => {
  it('the window close waits for the pending edit', async () => {
    const t = await started(setup());
    t.app().editCurrent({ body: 'last words' });
    await t.page().close();
    expect(t.body('tavlo-app/p.md')).toBe('last words');
  });

  it('a page unload sends the pending edit at once, in a request that outlives the page', async () => {
    const t = await started(setup());
    t.app().editCurrent({ body: 'typed' });
    t.page().unload();
    expect(t.bridge.calls.at(-1)).toEqual(['write_file_on_unload', 'tavlo-app/p.md', expect.stringContaining('\n\ntyped')]);
    await vi.advanceTimersByTimeAsync(600);
    expect(t.writes()).toEqual([]);
  });

  it('an unload during a write resends it, but never an older text after a newer one', async () => {
    const t = await started(setup());
    const held = t.bridge.hold('write_file');
    t.app().editCurrent({ body: 'one' });
    await vi.advanceTimersByTimeAsync(600);
    t.page().unload();
    const unloads = () => t.bridge.calls.filter(([c]) => c === 'write_file_on_unload').map(([, , c]) => parseNote('x.md', String(c)).body);
    expect(unloads()).toEqual(['one']);

    t.app().editCurrent({ body: 'two' });
    t.page().unload(); // beforeunload
    t.page().unload(); // pagehide
    expect(unloads()).toEqual(['one', 'two']);
    held.release();
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.body('tavlo-app/p.md')).toBe('two');
  });
});

describe('operations write the pending edit first', () => {
  // [operation, run it, the command expected right after the write (null: none)]
  const cases: Array<[string, (t: ReturnType<typeof setup>) => Promise<unknown>, string | null]> = [
    ['openNote', (t) => t.app().openNote('inbox/a.md'), null],
    ['newNote', (t) => t.app().newNote(), 'create_note'],
    ['removeCurrent', (t) => t.app().removeCurrent(), 'move_file'],
    ['moveNotes', (t) => t.app().moveNotes(['tavlo-app/p.md'], 'inbox'), 'move_file'],
    ['updateNotes', (t) => t.app().updateNotes(['tavlo-app/p.md'], (n) => ({ ...n, pinned: false })), 'write_file'],
    ['trashNotes', (t) => t.app().trashNotes(['tavlo-app/p.md']), 'move_file'],
    ['flushSave', (t) => t.app().flushSave(), null],
  ];
  it.each(cases)('%s', async (_name, run, next) => {
    const t = await started(setup());
    t.app().editCurrent({ body: 'edited' });
    const before = t.bridge.calls.length;
    await run(t);
    const after = t.bridge.commands().slice(before).filter((c) => c !== 'snapshot');
    expect(after[0]).toBe('write_file');
    expect(t.bridge.calls[before]).toEqual(['write_file', 'tavlo-app/p.md', expect.stringContaining('\n\nedited')]);
    expect(after[1] ?? null).toBe(next);
    expect(t.app().pending).toBeNull();
  });

  it('openNote switches to the note and empties the tag field', async () => {
    const t = await started(setup());
    t.app().setTagDraft('half a tag');
    await t.app().openNote('inbox/a.md');
    expect(t.app()).toMatchObject({ currentRel: 'inbox/a.md', tagDraft: '' });
    await t.app().openNote('inbox/missing.md');
    expect(t.app().currentRel).toBe('inbox/a.md');
  });
});

describe('new notes', () => {
  it('an untitled note from the pinned view goes to inbox under its creation minute, title selected', async () => {
    const t = await started(setup());
    t.app().chooseView('pinned');
    await t.app().newNote();
    expect(t.app().currentRel).toBe('inbox/note-202506070809.md');
    expect(t.app().view).toBe('all');
    expect(t.app().current).toMatchObject({ title: 'Untitled', created: '2025-06-07T08:09:10', updated: '2025-06-07T08:09:10', body: '' });
    expect(t.focusTitle).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(50);
    expect(t.focusTitle).toHaveBeenCalledTimes(1);
  });

  it('keeps its file name when the title changes', async () => {
    const t = await started(setup());
    await t.app().newNote();
    t.app().editCurrent({ title: 'A real title' });
    await vi.advanceTimersByTimeAsync(600);
    expect(parseNote('x.md', t.bridge.files.get('inbox/note-202506070809.md')!).title).toBe('A real title');
  });

  it.each([
    ['the snippets view', (t: ReturnType<typeof setup>) => t.app().chooseView('snippets'), 'snippets/note-202506070809.md'],
    ['a chosen notebook', (t: ReturnType<typeof setup>) => t.app().selectNotebook('tavlo-app'), 'tavlo-app/note-202506070809.md'],
    ['a second note in the same minute', (t: ReturnType<typeof setup>) => void t.bridge.files.set('inbox/note-202506070809.md', ''), 'inbox/note-202506070809-2.md'],
  ])('goes where %s says', async (_name, prepare, rel) => {
    const t = await started(setup());
    prepare(t);
    await t.app().newNote();
    expect(t.app().currentRel).toBe(rel);
  });

  it('from a template: its title, body and tags, named after the title, editor focused', async () => {
    const t = await started(setup({ ...LIBRARY, 'templates/meeting.md': file('Meeting notes', { tags: ['meet'], body: '## Agenda\n' }) }));
    const editor = { focus: vi.fn() };
    t.app().setEditor(editor);
    t.app().chooseView('trash');
    await t.app().newFromTemplate('templates/meeting.md');
    expect(t.app().currentRel).toBe('inbox/meeting-notes.md');
    expect(t.app().current).toMatchObject({ title: 'Meeting notes', tags: ['meet'], body: '## Agenda\n' });
    await vi.advanceTimersByTimeAsync(50);
    expect(editor.focus).toHaveBeenCalled();
    expect(t.focusTitle).not.toHaveBeenCalled();
  });

  it('a failed create changes nothing', async () => {
    const t = await started(setup());
    t.app().chooseView('trash');
    t.bridge.failNext('create_note');
    await t.app().newNote();
    expect(t.app()).toMatchObject({ currentRel: 'tavlo-app/p.md', view: 'trash', toast: '' });
  });
});

describe('dev log', () => {
  it('twice on one day: one file, written once, opened twice', async () => {
    const t = await started(setup());
    t.app().selectNotebook('inbox');
    await t.app().openDevLog();
    expect(t.app()).toMatchObject({ currentRel: 'dev-log/2025-06-07.md', view: 'devlog', selectedNotebook: null });
    expect(t.app().current).toMatchObject({ title: 'Dev log \u2014 2025-06-07', tags: ['log'], pinned: false });
    expect(t.app().current?.body).toBe('## Today\n\n- \n\n## Blockers\n\n- \n\n## Tomorrow\n\n- \n');
    await t.app().openNote('inbox/a.md');
    await t.app().openDevLog();
    expect(t.app().currentRel).toBe('dev-log/2025-06-07.md');
    expect(t.writes()).toHaveLength(1);
    expect([...t.bridge.files.keys()].filter((rel) => rel.startsWith('dev-log/'))).toEqual(['dev-log/2025-06-07.md']);
  });
});

describe('moving', () => {
  const IMAGES = {
    ...LIBRARY,
    'inbox/pics.md': file('Pics', {
      body: '![a](assets/diagram%20one.png) ![b](./assets/b.png) ![again](assets/b.png) [c](assets/100%.png) ![web](https://x/assets/y.png)',
    }),
    'inbox/assets/diagram one.png': 'PNG1',
    'inbox/assets/b.png': 'PNG2',
    'inbox/assets/100%.png': 'PNG3',
    'inbox/assets/other.png': 'PNG4',
  };

  it('finds each referenced image once, URI-decoded', () => {
    expect(assetNames(parseNote('x.md', IMAGES['inbox/pics.md']).body)).toEqual(['diagram one.png', 'b.png', '100%.png']);
    expect(assetNames('[x](assets/a%2Fb.png) [y](assets/)')).toEqual(['a%2Fb.png']);
  });

  it('a note moves with its images; the body is not rewritten', async () => {
    const t = await started(setup(IMAGES));
    const body = parseNote('x.md', IMAGES['inbox/pics.md']).body;
    t.bridge.files.set('tavlo-app/assets/b.png', 'CLASH');
    expect(await t.app().moveNoteWithImages('inbox/pics.md', 'tavlo-app')).toBe('tavlo-app/pics.md');
    expect(t.bridge.files.get('tavlo-app/assets/diagram one.png')).toBe('PNG1');
    expect(t.bridge.files.get('tavlo-app/assets/100%.png')).toBe('PNG3');
    expect(t.bridge.files.get('inbox/assets/b.png')).toBe('PNG2'); // the clash left it where it was
    expect(t.bridge.files.get('inbox/assets/other.png')).toBe('PNG4');
    expect(t.body('tavlo-app/pics.md')).toBe(body);
  });

  it('to the notes root, image paths carry no folder prefix', async () => {
    const t = await started(setup(IMAGES));
    await t.app().moveNoteWithImages('inbox/pics.md', '');
    expect(t.bridge.files.get('assets/diagram one.png')).toBe('PNG1');
  });

  it('moveNotes counts the moved notes, follows the current one and names the target', async () => {
    const t = await started(setup(IMAGES));
    await t.app().openNote('inbox/a.md');
    await t.app().moveNotes(['inbox/a.md', 'inbox/gone.md', 'tavlo-app/p.md'], 'tavlo-app');
    expect(t.app().toast).toBe('Moved 1 note to Tavlo app');
    expect(t.app().currentRel).toBe('tavlo-app/a.md');
    await t.app().moveNotes(['inbox/b.md', 'tavlo-app/p.md'], 'work/dev-notes');
    expect(t.app().toast).toBe('Moved 2 notes to Dev notes');
    await vi.advanceTimersByTimeAsync(2600);
    expect(t.app().toast).toBe('');
  });

  it('into the notebook it is in already: nothing moves, no message', async () => {
    const t = await started(setup());
    const before = t.bridge.calls.length;
    await t.app().moveNotes(['inbox/a.md'], 'inbox');
    expect(t.bridge.commands().slice(before)).toEqual(['list_heads']);
    expect(t.app().toast).toBe('');
  });

  it('a failing note is skipped and the rest still move', async () => {
    const t = await started(setup());
    t.bridge.failNext('move_file');
    await t.app().moveNotes(['inbox/a.md', 'inbox/b.md'], 'tavlo-app');
    expect(t.bridge.files.has('inbox/a.md')).toBe(true);
    expect(t.bridge.files.has('tavlo-app/b.md')).toBe(true);
    expect(t.app().toast).toBe('Moved 1 note to Tavlo app');
  });
});

describe('trash', () => {
  it('trashNotes reports every note asked for, even when one fails, and clears the current', async () => {
    const t = await started(setup());
    t.bridge.failNext('move_file');
    await t.app().trashNotes(['inbox/a.md', 'inbox/b.md', 'tavlo-app/p.md']);
    expect(t.app().toast).toBe('Moved 3 notes to Trash');
    expect(t.app().currentRel).toBeNull();
    expect(t.bridge.files.has('inbox/a.md')).toBe(true);
    expect(t.bridge.files.has('.trash/b.md')).toBe(true);
  });

  it('restoreNotes moves to inbox without writing first', async () => {
    const t = await started(setup());
    t.app().editCurrent({ body: 'typing' });
    await t.app().restoreNotes(['.trash/old.md']);
    expect(t.app().toast).toBe('Restored 1 note to Inbox');
    expect(t.bridge.files.has('inbox/old.md')).toBe(true);
    expect(t.writes()).toEqual([]);
  });

  it('removeCurrent moves a note to the trash without asking', async () => {
    const t = await started(setup());
    await t.app().removeCurrent();
    expect(t.bridge.files.has('.trash/p.md')).toBe(true);
    expect(t.app()).toMatchObject({ currentRel: null, current: null, toast: '' });
    expect(t.questions).toEqual([]);
  });

  it.each([
    ['asks and stops on Cancel', true, [false], ['Delete "Old" forever?'], true],
    ['asks and deletes on OK', true, [true], ['Delete "Old" forever?'], false],
    ['with confirmDelete off deletes without asking', false, [], [], false],
  ])('removeCurrent of a trashed note %s', async (_name, confirmDelete, answers, questions, kept) => {
    const t = await started(setup(LIBRARY, { confirmDelete }));
    t.answers.push(...answers);
    await t.app().reload('.trash/old.md');
    await t.app().removeCurrent();
    expect(t.questions).toEqual(questions);
    expect(t.bridge.files.has('.trash/old.md')).toBe(kept);
    expect(t.app().currentRel).toBe(kept ? '.trash/old.md' : null);
  });

  it('restoreCurrent brings the note back to inbox and keeps it open', async () => {
    const t = await started(setup({ ...LIBRARY, 'inbox/old.md': file('Other old') }));
    await t.app().reload('.trash/old.md');
    await t.app().restoreCurrent();
    expect(t.app().currentRel).toBe('inbox/old-2.md');
    expect(t.app().current?.title).toBe('Old');
  });

  it('deleteNotesForever always asks, even with confirmDelete off', async () => {
    const t = await started(setup({ ...LIBRARY, '.trash/x.md': file('X') }, { confirmDelete: false }));
    t.answers.push(false, true);
    await t.app().deleteNotesForever(['.trash/old.md', '.trash/x.md']);
    expect(t.bridge.files.has('.trash/old.md')).toBe(true);
    await t.app().deleteNotesForever(['.trash/old.md']);
    expect(t.questions).toEqual(["Delete 2 notes forever? This can't be undone.", "Delete 1 note forever? This can't be undone."]);
    expect(t.bridge.files.has('.trash/old.md')).toBe(false);
    expect(t.app().toast).toBe('');
  });

  it.each([
    [{}, 'Empty Trash?'],
    [{ '.trash/old.md': file('Old') }, "Delete all 1 note in Trash forever? This can't be undone."],
    [{ '.trash/old.md': file('Old'), '.trash/nb/x.md': file('X') }, "Delete all 2 notes in Trash forever? This can't be undone."],
  ])('confirmEmptyTrash asks %#', async (files, question) => {
    const t = await started(setup({ 'inbox/a.md': file('A'), ...files }));
    await t.app().confirmEmptyTrash();
    expect(t.questions).toEqual([question]);
    expect([...t.bridge.files.keys()]).toEqual(['inbox/a.md']);
  });

  it('confirmEmptyTrash clears a trashed current note and shows a failure', async () => {
    const t = await started(setup());
    await t.app().reload('.trash/old.md');
    t.bridge.failNext('empty_trash', 'Permission denied (os error 13)');
    await t.app().confirmEmptyTrash();
    expect(t.app()).toMatchObject({ toast: 'Permission denied (os error 13)', currentRel: null });
  });

  it('Cancel on emptying the trash sends nothing', async () => {
    const t = await started(setup());
    t.answers.push(false);
    const before = t.bridge.calls.length;
    await t.app().confirmEmptyTrash();
    expect(t.bridge.calls.length).toBe(before);
  });

  it('a failed edit of a trashed note is not written back to its old place', async () => {
    const t = await started(setup());
    t.bridge.failNext('write_file');
    t.bridge.failNext('write_file');
    t.app().editCurrent({ body: 'unsaved' });
    await vi.advanceTimersByTimeAsync(600);
    await t.app().trashNotes(['tavlo-app/p.md']);
    await t.app().flushSave();
    expect(t.bridge.files.has('tavlo-app/p.md')).toBe(false);
  });
});

describe('updateNotes', () => {
  it('writes each known note with a new update time and re-reads, without snapshots or messages', async () => {
    const t = await started(setup());
    await t.app().updateNotes(['inbox/a.md', 'inbox/none.md', 'tavlo-app/p.md'], (n) => ({ ...n, status: 'done' }));
    expect(t.writes().map(([rel]) => rel)).toEqual(['inbox/a.md', 'tavlo-app/p.md']);
    expect(t.app().current).toMatchObject({ status: 'done', updated: '2025-06-07T08:09:10' });
    expect(t.bridge.commands()).not.toContain('snapshot');
    expect(t.app().toast).toBe('');
  });
});

describe('toast', () => {
  it('clears 2,600 ms after the newest text', async () => {
    const t = setup();
    t.app().showToast('one');
    await vi.advanceTimersByTimeAsync(2000);
    t.app().showToast('two');
    await vi.advanceTimersByTimeAsync(2000);
    expect(t.app().toast).toBe('two');
    await vi.advanceTimersByTimeAsync(600);
    expect(t.app().toast).toBe('');
  });
});
