import { beforeEach, describe, expect, it, vi } from 'vitest';
import { parseNote, serializeNote, type Note } from '../../model';
import { createController } from '../controller';
import { FakeBridge } from '../fakeBridge';
import type { MenuEntry, MenuItem } from '../menu';
import { cardMenu, cleanTag, pinSelected, statusEntries, tagSelected } from './actions';
import { dialogStore, matchNotebooks, moveHighlight, openPicker } from './dialogs';

function file(fields: Partial<Note> & { title: string }) {
  return serializeNote({ status: 'active', tags: [], pinned: false, created: '2025-01-01T00:00:00', updated: '2025-01-01T00:00:00', body: 'text', ...fields });
}

async function setup(files: Record<string, string>) {
  const bridge = new FakeBridge(files);
  const questions: string[] = [];
  const controller = createController({
    bridge,
    getSettings: () => ({ confirmDelete: true, devLogOnStart: false }),
    confirm: async (text) => {
      questions.push(text);
      return true;
    },
    pageEvents: { attach: () => () => {} },
  });
  await controller.getState().reload();
  const onDisk = (rel: string) => parseNote(rel, bridge.files.get(rel) ?? '');
  return { bridge, controller, onDisk, questions };
}

const labels = (entries: readonly MenuEntry[]) => entries.map((e) => (e.sep ? '—' : `${e.label}${e.disabled ? ' (off)' : ''}${e.danger ? ' !' : ''}`));
const entry = (entries: readonly MenuEntry[], label: string) => entries.find((e): e is MenuItem => !e.sep && e.label === label)!;
const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => dialogStore.setState({ picker: null, prompt: null }));

it.each([
  ['#Needs review', 'Needs-review'],
  ['  a  b\tc ', 'a-b-c'],
  ['##x', '#x'],
  ['#', ''],
  ['وسم جديد', 'وسم-جديد'],
])('cleanTag(%j) = %j', (typed, tag) => expect(cleanTag(typed)).toBe(tag));

describe('bulk tag', () => {
  it('appends the cleaned tag once, moving `updated` even where it was already there', async () => {
    const t = await setup({ 'inbox/a.md': file({ title: 'A', tags: ['x'] }), 'inbox/b.md': file({ title: 'B', tags: ['Needs-review'] }) });
    tagSelected(t.controller, ['inbox/a.md', 'inbox/b.md']);
    const prompt = dialogStore.getState().prompt!;
    expect(prompt).toMatchObject({ title: 'Add a tag to 2 notes', placeholder: 'tag', action: 'Add tag', initial: '' });
    prompt.submit('#Needs review');
    expect(dialogStore.getState().prompt).toBeNull();
    await settle();
    expect(t.onDisk('inbox/a.md').tags).toEqual(['x', 'Needs-review']);
    expect(t.onDisk('inbox/b.md').tags).toEqual(['Needs-review']);
    expect(t.onDisk('inbox/b.md').updated).not.toBe('2025-01-01T00:00:00');
  });

  it('writes nothing for a tag that is only "#", and names one note in the singular', async () => {
    const t = await setup({ 'inbox/a.md': file({ title: 'A' }) });
    tagSelected(t.controller, ['inbox/a.md']);
    expect(dialogStore.getState().prompt!.title).toBe('Add a tag to 1 note');
    dialogStore.getState().prompt!.submit('#');
    await settle();
    expect(t.bridge.commands().filter((c) => c === 'write_file')).toEqual([]);
  });
});

it.each<[string, boolean[], boolean]>([
  ['one pinned and one not: both pinned', [true, false], true],
  ['all pinned: all unpinned', [true, true], false],
  ['none pinned: all pinned', [false, false], true],
])('pin or unpin, %s', async (_, before, after) => {
  const t = await setup({ 'inbox/a.md': file({ title: 'A', pinned: before[0] }), 'inbox/b.md': file({ title: 'B', pinned: before[1] }) });
  pinSelected(t.controller, ['inbox/a.md', 'inbox/b.md']);
  await settle();
  expect([t.onDisk('inbox/a.md').pinned, t.onDisk('inbox/b.md').pinned]).toEqual([after, after]);
});

describe('card menu', () => {
  it('offers open, move, pin, the statuses (its own disabled), select and trash for a note', async () => {
    const t = await setup({ 'work/a.md': file({ title: 'A', status: 'done', pinned: true }) });
    const note = t.controller.getState().notes[0];
    const menu = cardMenu(t.controller, note);
    expect(labels(menu)).toEqual(['Open', 'Move to…', 'Unpin', '—', 'Active', 'On hold', 'Done (off)', 'Dropped', '—', 'Select', 'Move to Trash !']);

    entry(menu, 'Select').run!();
    expect(t.controller.getState()).toMatchObject({ selecting: true, selectionAnchor: 'work/a.md' });
    expect([...t.controller.getState().selected]).toEqual(['work/a.md']);

    entry(menu, 'On hold').run!();
    await settle();
    expect(t.onDisk('work/a.md').status).toBe('on-hold');

    entry(menu, 'Move to…').run!();
    expect(dialogStore.getState().picker).toMatchObject({ title: 'Move to notebook…', current: 'work' });
  });

  it('offers open, restore and delete forever for a trashed note; delete asks first', async () => {
    const t = await setup({ '.trash/a.md': file({ title: 'A' }) });
    const menu = cardMenu(t.controller, t.controller.getState().notes[0]);
    expect(labels(menu)).toEqual(['Open', '—', 'Restore to Inbox', 'Delete forever !']);
    entry(menu, 'Delete forever').run!();
    await settle();
    expect(t.questions).toEqual(["Delete 1 note forever? This can't be undone."]);
    expect(t.bridge.files.has('.trash/a.md')).toBe(false);
  });
});

describe('notebook picker', () => {
  it('moves the notes to the picked notebook and closes', async () => {
    const t = await setup({ 'inbox/a.md': file({ title: 'A' }), 'inbox/b.md': file({ title: 'B' }), 'work/c.md': file({ title: 'C' }) });
    t.controller.setState({ selecting: true, selected: new Set(['inbox/a.md', 'inbox/b.md']) });
    openPicker(t.controller, 'Move 2 notes to…', ['inbox/a.md', 'inbox/b.md'], null);
    dialogStore.getState().picker!.pick('work');
    expect(dialogStore.getState().picker).toBeNull();
    await settle();
    expect([...t.bridge.files.keys()].sort()).toEqual(['work/a.md', 'work/b.md', 'work/c.md']);
    expect(t.controller.getState()).toMatchObject({ toast: 'Moved 2 notes to Work', selecting: true });
    expect(t.controller.getState().selected.size).toBe(0);
  });

  const NOTEBOOKS = ['dev-log', 'inbox', 'snippets', 'templates', 'work', 'work/Deep Dive'];
  it.each<[string, string[]]>([
    ['', NOTEBOOKS],
    ['  ', NOTEBOOKS],
    // Through the shown name: "Dev log" although the rel has a dash.
    ['dev log', ['dev-log']],
    ['WORK', ['work', 'work/Deep Dive']],
    ['deep dive', ['work/Deep Dive']],
    ['ork/d', ['work/Deep Dive']],
    ['zzz', []],
  ])('query %j lists %j', (query, expected) => expect(matchNotebooks(NOTEBOOKS, query)).toEqual(expected));

  it.each<[number, string, number, number]>([
    [0, 'ArrowDown', 3, 1],
    [2, 'ArrowDown', 3, 2],
    [1, 'ArrowUp', 3, 0],
    [0, 'ArrowUp', 3, 0],
    [0, 'ArrowDown', 0, 0],
  ])('highlight %i after %s among %i → %i', (at, key, count, after) => expect(moveHighlight(at, key, count)).toBe(after));
});

it('a second action started before the first has finished works on the first one’s result', async () => {
  const t = await setup({ 'inbox/a.md': file({ title: 'A' }), 'inbox/b.md': file({ title: 'B' }) });
  const rels = ['inbox/a.md', 'inbox/b.md'];
  pinSelected(t.controller, rels);
  const dropped = statusEntries(t.controller, rels).find((e): e is MenuItem => !e.sep && e.label === 'Dropped')!;
  dropped.run!();
  tagSelected(t.controller, rels);
  dialogStore.getState().prompt!.submit('later');
  await vi.waitFor(() => expect(t.onDisk('inbox/b.md').tags).toEqual(['later']));
  for (const rel of rels) expect(t.onDisk(rel)).toMatchObject({ pinned: true, status: 'dropped', tags: ['later'] });
});
