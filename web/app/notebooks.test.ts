import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseNote, serializeNote } from '../model';
import { createController } from './controller';
import { FakeBridge } from './fakeBridge';
import {
  buildTree,
  canDropAtTop,
  canDropNotebook,
  cleanNotebookName,
  parseCollapsed,
  parseDraggedNotes,
  remapRel,
  trashQuestion,
} from './notebooks';

describe('pure helpers', () => {
  it.each([
    ['..\\Work: 2024', '-Work- 2024'],
    ['  Plans  ', 'Plans'],
    ['a/b\\c', 'a-b-c'],
    ['what?*<>|"now"', 'what-now-'],
    ['...', ''],
    ['   ', ''],
    ['.hidden', 'hidden'],
    ['مشاريع', 'مشاريع'],
    ['v1.2', 'v1.2'],
  ])('cleans the typed name %j to %j', (typed, clean) => {
    expect(cleanNotebookName(typed)).toBe(clean);
  });

  it.each([
    ['a', 'a', 'c', 'c'],
    ['a/x/n.md', 'a', 'c', 'c/x/n.md'],
    ['ab/n.md', 'a', 'c', 'ab/n.md'],
    ['b/a/n.md', 'a', 'c', 'b/a/n.md'],
    ['a/b/n.md', 'a/b', 'b', 'b/n.md'],
    [null, 'a', 'c', null],
  ])('re-maps %j from %j to %j as %j', (rel, from, to, expected) => {
    expect(remapRel(rel, from, to)).toBe(expected);
  });

  it.each([
    ['a', 'a/b', false], // into its own child
    ['a/b', 'a', false], // already its parent
    ['a', 'a', false],
    ['a', 'ab', true],
    ['a/b', 'c', true],
    ['a/b', 'a/c', true],
  ])('dropping notebook %j on %j moves it: %j', (dragged, target, allowed) => {
    expect(canDropNotebook(dragged, target)).toBe(allowed);
  });

  it('moves only nested notebooks to the top level', () => {
    expect(canDropAtTop('a/b')).toBe(true);
    expect(canDropAtTop('a')).toBe(false);
  });

  it('shows every notebook but hidden and view folders, children in locale order', () => {
    const tree = buildTree(['.trash/old', 'Zeta', 'dev-log', 'dev-log/x', 'inbox', 'snippets', 'templates/t', 'work', 'work/b', 'work/a', 'émile', 'alpha', 'developers']);
    expect(tree.children.get('')).toEqual(['alpha', 'developers', 'émile', 'inbox', 'work', 'Zeta']);
    expect(tree.children.get('work')).toEqual(['work/a', 'work/b']);
    expect(tree.children.has('dev-log')).toBe(false);
    expect(tree.children.has('.trash')).toBe(false);
  });

  it.each([
    [null, []],
    ['', []],
    ['not json', []],
    ['{"a":1}', []],
    ['["a","b/c",3]', ['a', 'b/c']],
  ])('reads the collapsed set %j as %j', (stored, expected) => {
    expect([...parseCollapsed(stored)]).toEqual(expected);
  });

  it.each([
    ['["a/n.md","b.md"]', ['a/n.md', 'b.md']],
    ['"a/n.md"', []],
    ['[1,"x.md",""]', ['x.md']],
    ['', []],
  ])('reads dragged notes %j as %j', (data, expected) => {
    expect(parseDraggedNotes(data)).toEqual(expected);
  });

  it.each([
    ['Work', 0, 'Delete the empty notebook "Work"?'],
    ['Work', 1, 'Move the notebook "Work" and its 1 note to Trash?'],
    ['Work', 12, 'Move the notebook "Work" and its 12 notes to Trash?'],
  ])('asks before trashing %j with %d notes', (name, n, question) => {
    expect(trashQuestion(name, n)).toBe(question);
  });
});

function file(title: string): string {
  return serializeNote({ title, status: 'active', tags: [], pinned: false, created: '2025-01-01T00:00:00', updated: '2025-01-01T00:00:00', body: `${title} body` });
}

const LIBRARY = {
  'a/x/n.md': file('N'),
  'a/top.md': file('Top'),
  'inbox/i.md': file('I'),
  'work/w.md': file('W'),
  'empty/.keep': '',
};

function setup(files: Record<string, string> = LIBRARY) {
  const bridge = new FakeBridge(files);
  const questions: string[] = [];
  const answers: boolean[] = [];
  const controller = createController({
    bridge,
    getSettings: () => ({ confirmDelete: true, devLogOnStart: false }),
    confirm: async (text) => {
      questions.push(text);
      return answers.shift() ?? true;
    },
    pageEvents: { attach: () => () => {} },
    focusTitle: () => {},
  });
  const app = () => controller.getState();
  const commands = () => bridge.commands().filter((c) => c !== 'snapshot');
  return { bridge, controller, app, questions, answers, commands };
}

async function loaded(t = setup()) {
  await t.app().reload();
  t.bridge.calls.length = 0;
  return t;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('addNotebook', () => {
  it('creates the cleaned name under its parent and chooses it', async () => {
    const t = await loaded();
    t.app().setCreatingUnder('work');
    t.app().toggleStatusFilter('done');
    await t.app().addNotebook('work', ' Q3: plans ');
    expect(t.bridge.calls[0]).toEqual(['create_notebook', 'work/Q3- plans']);
    expect(t.app()).toMatchObject({ creatingUnder: null, view: 'all', selectedNotebook: 'work/Q3- plans', statusFilter: 'all', tagFilter: null });
    expect(t.app().folders).toContain('work/Q3- plans');
  });

  it('creates nothing for a name of dots or spaces, and fails silently', async () => {
    const t = await loaded();
    t.app().setCreatingUnder('');
    await t.app().addNotebook('', ' ... ');
    expect(t.app().creatingUnder).toBeNull();
    expect(t.bridge.calls).toEqual([]);

    t.bridge.failNext('create_notebook', 'Permission denied (os error 13)');
    await t.app().addNotebook('', 'Plans');
    expect(t.commands()).toEqual(['create_notebook']);
    expect(t.app().toast).toBe('');
    expect(t.app().selectedNotebook).toBeNull();
  });
});

describe('renameNotebook', () => {
  it('keeps the renamed notebook chosen and the note inside it open', async () => {
    const t = await loaded();
    t.app().selectNotebook('a');
    await t.app().openNote('a/x/n.md');
    t.app().setRenaming('a');
    await t.app().renameNotebook('a', 'c');
    expect(t.bridge.calls.find(([c]) => c === 'move_path')).toEqual(['move_path', 'a', 'c']);
    expect(t.app()).toMatchObject({ renaming: null, selectedNotebook: 'c', currentRel: 'c/x/n.md' });
    expect(t.app().current?.rel).toBe('c/x/n.md');
    expect(t.app().folders).toEqual(expect.arrayContaining(['c', 'c/x']));
    expect(t.app().folders).not.toContain('a');
  });

  it('does nothing for the same or an empty name', async () => {
    const t = await loaded();
    await t.app().renameNotebook('work', ' work ');
    await t.app().renameNotebook('a/x', '..');
    expect(t.bridge.calls).toEqual([]);
  });

  it('writes the pending edit first, and shows a refusal without re-reading', async () => {
    const t = await loaded();
    await t.app().openNote('work/w.md');
    t.app().editCurrent({ body: 'typed' });
    await t.app().renameNotebook('work', 'a');
    expect(t.commands()).toEqual(['write_file', 'move_path']);
    expect(t.app().toast).toBe('"a" already exists');
    expect(parseNote('work/w.md', t.bridge.files.get('work/w.md')!).body).toBe('typed');
  });

  it('carries an edit made while the move was under way to the new place', async () => {
    const t = await loaded();
    await t.app().openNote('work/w.md');
    const held = t.bridge.hold('move_path');
    const renamed = t.app().renameNotebook('work', 'job');
    await vi.advanceTimersByTimeAsync(0);
    t.app().editCurrent({ body: 'typed during the move' });
    held.release();
    await renamed;
    expect(t.app().current).toMatchObject({ rel: 'job/w.md', notebook: 'job', body: 'typed during the move' });
    await vi.advanceTimersByTimeAsync(600);
    expect(parseNote('job/w.md', t.bridge.files.get('job/w.md')!).body).toBe('typed during the move');
    expect([...t.bridge.files.keys()].filter((rel) => rel.startsWith('work/'))).toEqual([]);
  });
});

describe('moveNotebook', () => {
  it.each([
    ['a/x', '', 'x', 'Moved X to the top level'],
    ['work', 'a/x', 'a/x/work', 'Moved Work into X'],
  ])('moves %j under %j to %j and says so', async (rel, parent, to, message) => {
    const t = await loaded();
    await t.app().moveNotebook(rel, parent);
    expect(t.bridge.calls.find(([c]) => c === 'move_path')).toEqual(['move_path', rel, to]);
    expect(t.app().folders).toContain(to);
    expect(t.app().toast).toBe(message);
  });

  it('leaves a notebook that is already there alone', async () => {
    const t = await loaded();
    await t.app().moveNotebook('a/x', 'a');
    expect(t.bridge.calls).toEqual([]);
  });

  it('re-maps the open note, and shows the host refusal instead of a message', async () => {
    const t = await loaded();
    await t.app().openNote('a/x/n.md');
    await t.app().moveNotebook('a', 'work');
    expect(t.app().currentRel).toBe('work/a/x/n.md');
    expect(t.app().current?.rel).toBe('work/a/x/n.md');
    t.bridge.failNext('move_path', 'Permission denied (os error 13)');
    t.bridge.calls.length = 0;
    await t.app().moveNotebook('work', 'empty');
    expect(t.commands()).toEqual(['move_path']);
    expect(t.app().toast).toBe('Permission denied (os error 13)');
  });
});

describe('trashNotebook', () => {
  it('asks with the note count; a refusal sends nothing', async () => {
    const t = await loaded();
    t.answers.push(false, false);
    await t.app().trashNotebook('a');
    await t.app().trashNotebook('empty');
    expect(t.questions).toEqual(['Move the notebook "A" and its 2 notes to Trash?', 'Delete the empty notebook "Empty"?']);
    expect(t.bridge.calls).toEqual([]);
  });

  it('moves the folder to the trash and lets go of what lay inside', async () => {
    const t = await loaded();
    t.app().selectNotebook('a/x');
    await t.app().openNote('a/x/n.md');
    await t.app().trashNotebook('a');
    expect(t.commands()).toEqual(['trash_dir', 'list_heads']);
    expect(t.app()).toMatchObject({ selectedNotebook: null, currentRel: null, current: null });
    expect(t.app().notes.filter((n) => n.notebook.startsWith('.trash/a')).map((n) => n.rel).sort()).toEqual(['.trash/a/top.md', '.trash/a/x/n.md']);
  });

  it('writes an edit made while the notebook went to the trash into the trashed copy', async () => {
    const t = await loaded();
    await t.app().openNote('work/w.md');
    const held = t.bridge.hold('trash_dir');
    const trashed = t.app().trashNotebook('work');
    await vi.advanceTimersByTimeAsync(0);
    t.app().editCurrent({ body: 'last words' });
    held.release();
    await trashed;
    expect(t.app().currentRel).toBeNull();
    await vi.advanceTimersByTimeAsync(600);
    expect(parseNote('.trash/work/w.md', t.bridge.files.get('.trash/work/w.md')!).body).toBe('last words');
    expect([...t.bridge.files.keys()].filter((rel) => rel.startsWith('work/'))).toEqual([]);
  });

  it('trashes an empty notebook with the same command, and reports a failure', async () => {
    const t = await loaded();
    await t.app().trashNotebook('empty');
    expect(t.commands()).toEqual(['trash_dir', 'list_heads']);
    t.bridge.calls.length = 0;
    t.bridge.failNext('trash_dir', 'invalid notebook');
    await t.app().trashNotebook('work');
    expect(t.commands()).toEqual(['trash_dir']);
    expect(t.app().toast).toBe('invalid notebook');
  });
});

describe('filters', () => {
  it('a status or tag leaves the trash, and choosing it again clears it', async () => {
    const t = await loaded();
    t.app().selectNotebook('work');
    t.app().chooseView('trash');
    t.app().toggleStatusFilter('done');
    expect(t.app()).toMatchObject({ view: 'all', statusFilter: 'done' });
    t.app().toggleTagFilter('x');
    t.app().toggleStatusFilter('done');
    expect(t.app()).toMatchObject({ statusFilter: 'all', tagFilter: 'x' });
    t.app().toggleTagFilter('x');
    expect(t.app().tagFilter).toBeNull();
  });
});
