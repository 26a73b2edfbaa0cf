import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseNote, serializeNote, type Note } from '../model';
import type { ChangeHandlers, OutsideChanges } from '../platform/events';
import { createController } from './controller';
import { FakeBridge } from './fakeBridge';
import type { PageHandlers } from './lifecycle';

function file(title: string, body = `${title} body`, fields: Partial<Note> = {}): string {
  return serializeNote({ title, status: 'active', tags: [], pinned: false, created: '2025-01-01T00:00:00', updated: '2025-01-01T00:00:00', body, ...fields });
}

const LIBRARY = {
  'work/open.md': file('Open', 'open body', { pinned: true }),
  'work/deep/other.md': file('Other'),
  'inbox/a.md': file('A'),
};

function setup(files: Record<string, string> = LIBRARY) {
  const bridge = new FakeBridge(files);
  let channel: ChangeHandlers | null = null;
  let page: PageHandlers | null = null;
  const controller = createController({
    bridge,
    getSettings: () => ({ confirmDelete: true, devLogOnStart: false }),
    confirm: async () => true,
    pageEvents: { attach: (h) => ((page = h), () => (page = null)) },
    startBackup: () => {},
    changes: (h) => ((channel = h), () => (channel = null)),
  });
  const app = () => controller.getState();
  const push = async (changes: Partial<OutsideChanges>) => {
    channel!.changes({ rescan: false, notes: [], removed: [], folders_added: [], folders_removed: [], ...changes });
    await vi.advanceTimersByTimeAsync(0);
  };
  const listings = () => bridge.commands().filter((c) => c === 'list_heads').length;
  const body = (rel: string) => (bridge.files.has(rel) ? parseNote(rel, bridge.files.get(rel)!).body : undefined);
  return { bridge, controller, app, push, listings, body, channel: () => channel!, page: () => page! };
}

async function started(t: ReturnType<typeof setup>, watching = true) {
  t.app().start();
  t.channel().open({ watching, reconnected: false });
  await vi.advanceTimersByTimeAsync(0);
  return t;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('outside changes', () => {
  it('replace, add and drop notes in place, reading nothing, and keep the open note', async () => {
    const t = await started(setup());
    const before = t.app().notes;
    t.app().chooseView('all');
    let commits = 0;
    t.controller.subscribe((state, previous) => void (state.notes !== previous.notes && commits++));
    await t.push({
      notes: [t.bridge.changeOutside('work/deep/other.md', file('Other, edited')), t.bridge.changeOutside('work/new/n.md', file('New'))],
      removed: ['inbox/a.md'],
      folders_added: ['work/new', 'Zeta'],
    });
    const { notes, folders, currentRel } = t.app();
    expect(notes.map((n) => n.title)).toEqual(['Open', 'Other, edited', 'New']);
    expect(notes[0]).toBe(before[0]);
    expect(folders).toEqual(['Zeta', 'inbox', 'work', 'work/deep', 'work/new']);
    expect(currentRel).toBe('work/open.md');
    expect(t.listings()).toBe(1);
    expect(commits).toBe(1); // one burst, one new library: the list is drawn once
    // A focus with the channel live reads nothing.
    t.page().focus();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.listings()).toBe(1);
  });

  it('a folder gone takes its notes and sub-folders along', async () => {
    const t = await started(setup());
    await t.push({ folders_removed: ['work'] });
    expect(t.app().notes.map((n) => n.rel)).toEqual(['inbox/a.md']);
    expect(t.app().folders).toEqual(['inbox']);
    expect(t.app()).toMatchObject({ currentRel: null, current: null });
  });

  it('the open note without unsaved text shows the new text', async () => {
    const t = await started(setup());
    await t.push({ notes: [t.bridge.changeOutside('work/open.md', file('Open', 'their body', { pinned: true }))] });
    expect(t.app().current?.body).toBe('their body');
    // Then an edit is written over that text, not refused.
    t.app().editCurrent({ body: 'mine after theirs' });
    await vi.advanceTimersByTimeAsync(600);
    expect(t.body('work/open.md')).toBe('mine after theirs');
    expect(t.bridge.files.has('work/open (conflict).md')).toBe(false);
  });

  it('the open note with unsaved text keeps it, and the other text goes beside it', async () => {
    const t = await started(setup());
    t.app().editCurrent({ body: 'typed' });
    await t.push({ notes: [t.bridge.changeOutside('work/open.md', file('Open', 'theirs', { pinned: true }))] });
    await vi.advanceTimersByTimeAsync(600);
    expect(t.body('work/open.md')).toBe('typed');
    expect(t.body('work/open (conflict).md')).toBe('theirs');
    expect(t.app().current?.body).toBe('typed');
    expect(t.app().notes.some((n) => n.rel === 'work/open (conflict).md')).toBe(true);
    expect(t.app().toast).toBe('Changed outside TAVLO: the other version is kept as "open (conflict).md"');
    // A second outside change under a later edit never replaces that copy.
    t.app().editCurrent({ body: 'typed again' });
    await t.push({ notes: [t.bridge.changeOutside('work/open.md', file('Open', 'theirs again', { pinned: true }))] });
    await vi.advanceTimersByTimeAsync(600);
    expect(t.body('work/open.md')).toBe('typed again');
    expect(t.body('work/open (conflict).md')).toBe('theirs');
    expect(t.body('work/open (conflict 2).md')).toBe('theirs again');
  });

  it('a save that finds the note changed by another program keeps both texts', async () => {
    const t = await started(setup());
    t.app().editCurrent({ body: 'typed' });
    t.bridge.changeOutside('work/open.md', file('Open', 'theirs, not yet told'));
    await vi.advanceTimersByTimeAsync(600);
    expect(t.body('work/open.md')).toBe('typed');
    expect(t.body('work/open (conflict).md')).toBe('theirs, not yet told');
    expect(t.app().saveState).toBe('saved');
    // Told afterwards, the same change is not kept twice.
    const writes = t.bridge.commands().filter((c) => c === 'write_file').length;
    await t.push({ notes: [{ rel: 'work/open.md', content: t.bridge.files.get('work/open.md')!, modified_ms: t.bridge.mtimes.get('work/open.md')! }] });
    expect(t.bridge.commands().filter((c) => c === 'write_file').length).toBe(writes);
  });

  it('the open note deleted: written back with unsaved text, else it leaves the list', async () => {
    const t = await started(setup());
    t.app().editCurrent({ body: 'unsaved' });
    t.bridge.files.delete('work/open.md');
    await t.push({ removed: ['work/open.md'] });
    await vi.advanceTimersByTimeAsync(600);
    expect(t.body('work/open.md')).toBe('unsaved');
    expect(t.app().currentRel).toBe('work/open.md');

    t.bridge.files.delete('work/open.md');
    await t.push({ removed: ['work/open.md'] });
    expect(t.app()).toMatchObject({ currentRel: null, current: null });
    expect(t.app().notes.some((n) => n.rel === 'work/open.md')).toBe(false);
    expect(t.bridge.files.has('work/open.md')).toBe(false);
  });

  it('a rescan, a reconnect or a host that cannot watch everything reads the library again', async () => {
    const t = await started(setup());
    await t.push({ rescan: true });
    expect(t.listings()).toBe(2);
    t.channel().closed();
    t.page().focus();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.listings()).toBe(3);
    t.channel().open({ watching: true, reconnected: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(t.listings()).toBe(4);
    t.channel().open({ watching: false, reconnected: false });
    t.page().focus();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.listings()).toBe(5);
  });

  it('changes that come before the first listing is drawn are applied after it', async () => {
    const t = setup();
    const listing = t.bridge.hold('list_heads');
    t.app().start();
    t.channel().open({ watching: true, reconnected: false });
    await t.push({ notes: [t.bridge.changeOutside('inbox/a.md', file('A, early'))] });
    listing.release();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.app().notes.find((n) => n.rel === 'inbox/a.md')?.title).toBe('A, early');
  });
});

