import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { excerpt, parseNote, serializeNote, type Note } from '../model';
import { packedFields, type NoteFields, type NoteSource } from '../model/note';
import { lateExcerptKey } from './bodies';
import { createController } from './controller';
import { FakeBridge } from './fakeBridge';
import { openNoteOf } from './workspace/header';

const LONG = 'Opening words. ' + 'middle '.repeat(60) + '![shot](assets/late.png) closing words';

function file(title: string, body: string, fields: Partial<Note> = {}): string {
  return serializeNote({ title, status: 'active', tags: [], pinned: false, created: '2025-01-01T00:00:00', updated: '2025-01-01T00:00:00', body, ...fields });
}

/** A library whose listing holds only the first 20 characters of each body. */
function setup(extra: Record<string, string> = {}) {
  const bridge = new FakeBridge({
    'inbox/first.md': file('First', LONG, { pinned: true }),
    'inbox/second.md': file('Second', LONG + ' second'),
    'inbox/short.md': file('Short', 'tiny'),
    ...extra,
  });
  bridge.headBody = 20;
  const controller = createController({
    bridge,
    getSettings: () => ({ confirmDelete: false, devLogOnStart: false }),
    confirm: async () => true,
    pageEvents: { attach: () => () => {} },
    startBackup: () => {},
    changes: () => () => {},
  });
  const app = () => controller.getState();
  const onDisk = (rel: string) => parseNote(rel, bridge.files.get(rel)!);
  const listed = (rel: string) => app().notes.find((note) => note.rel === rel)!;
  return { bridge, controller, app, onDisk, listed };
}

async function started(t: ReturnType<typeof setup>) {
  t.app().start();
  await vi.advanceTimersByTimeAsync(0);
  return t;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2025, 5, 7, 8, 9, 10));
});
afterEach(() => vi.useRealTimers());

describe('notes listed by their head', () => {
  it('the open note is read whole, at start and when opened, and the others stay heads', async () => {
    const t = await started(setup());
    expect(t.app().current).toMatchObject({ rel: 'inbox/first.md', body: LONG });
    expect(t.app().current?.partial).toBeUndefined();
    expect(t.listed('inbox/second.md')).toMatchObject({ partial: true, title: 'Second' });
    expect(t.listed('inbox/short.md').partial).toBeUndefined();

    await t.app().openNote('inbox/second.md');
    expect(t.app().current).toMatchObject({ rel: 'inbox/second.md', body: LONG + ' second' });
    expect(t.listed('inbox/second.md')).toBe(t.app().current);
    expect(t.bridge.commands().filter((c) => c === 'read_note')).toHaveLength(2);
  });

  it('an edit reaches the file with the whole body, and reloads keep the whole open note without reading it again', async () => {
    const t = await started(setup());
    t.app().editCurrent({ title: 'First, renamed' });
    await t.app().flushSave();
    expect(t.onDisk('inbox/first.md')).toMatchObject({ title: 'First, renamed', body: LONG });
    const reads = t.bridge.commands().filter((c) => c === 'read_note').length;
    await t.app().reload('inbox/first.md');
    await vi.advanceTimersByTimeAsync(0);
    expect(t.app().current).toMatchObject({ title: 'First, renamed', body: LONG });
    expect(t.bridge.commands().filter((c) => c === 'read_note')).toHaveLength(reads);
    // A guarded write after it is made over the file as written: no conflict.
    t.app().editCurrent({ body: LONG + '!' });
    await t.app().flushSave();
    expect(t.onDisk('inbox/first.md').body).toBe(LONG + '!');
    expect([...t.bridge.files.keys()].some((rel) => rel.includes('conflict'))).toBe(false);
  });

  it('a reload that lists the open note by its fields alone keeps the whole note without reading it again', async () => {
    const t = await started(setup());
    expect(t.app().current).toMatchObject({ rel: 'inbox/first.md', body: LONG });
    const reads = t.bridge.commands().filter((c) => c === 'read_note').length;
    // As a listing of packs' records hands it over: no text, only its fields.
    const listHeads = t.bridge.listHeads.bind(t.bridge);
    t.bridge.listHeads = async () => {
      const [entries, folders] = await listHeads();
      return [
        entries.map((entry) => {
          if (entry.rel !== 'inbox/first.md') return entry;
          const note = parseNote(entry.rel, t.bridge.files.get(entry.rel)!, entry.modified_ms);
          const bare: NoteSource = { rel: entry.rel, modified_ms: entry.modified_ms, content: '', bare: true, fields: packedFields(note, true) as unknown as NoteFields, excerpt: null };
          return bare;
        }),
        folders,
      ];
    };
    await t.app().reload('inbox/first.md');
    await vi.advanceTimersByTimeAsync(0);
    expect(t.app().current).toMatchObject({ rel: 'inbox/first.md', body: LONG });
    expect(t.app().current?.partial).toBeUndefined();
    expect(t.listed('inbox/first.md')).toBe(t.app().current);
    expect(t.bridge.commands().filter((c) => c === 'read_note')).toHaveLength(reads);
  });

  it('rewriting, moving and copying notes known by their head keep every line of their bodies', async () => {
    const t = await started(setup({ 'templates/long.md': file('Template', LONG + ' template') }));
    await t.app().updateNotes(['inbox/second.md'], (note) => ({ ...note, tags: ['kept'] }));
    expect(t.onDisk('inbox/second.md')).toMatchObject({ tags: ['kept'], body: LONG + ' second' });

    t.bridge.files.set('inbox/assets/late.png', '<png>');
    await t.app().moveNotes(['inbox/second.md'], 'work');
    expect(t.onDisk('work/second.md').body).toBe(LONG + ' second');
    // The image named past the head went along.
    expect(t.bridge.files.has('work/assets/late.png')).toBe(true);

    await t.app().newFromTemplate('templates/long.md');
    expect(t.app().current?.body).toBe(LONG + ' template');
  });

  it('a head is never written: the writer refuses it and an edit of it does nothing', async () => {
    const t = await started(setup());
    const head = t.listed('inbox/second.md');
    expect(() => serializeNote(head)).toThrow();
    t.controller.setState({ current: head, currentRel: head.rel });
    // Nothing of it shows while it is read whole.
    expect(openNoteOf(t.app())).toBeNull();
    t.app().editCurrent({ title: 'lost' });
    expect(t.app().pending).toBeNull();
  });

  it('an excerpt the head does not settle comes from the whole note, read once', async () => {
    const t = await started(setup());

    const head = t.listed('inbox/second.md');
    t.app().askExcerpt(head);
    t.app().askExcerpt(head);
    await vi.advanceTimersByTimeAsync(0);
    expect(t.app().lateExcerpts.get(lateExcerptKey(head))).toBe(excerpt(LONG + ' second'));
    expect(t.bridge.calls.filter(([c, rel]) => c === 'read_note' && rel === head.rel)).toHaveLength(1);
  });

  it('a note that cannot be read whole is not opened, and says why', async () => {
    const t = await started(setup());
    t.bridge.failNext('read_note', 'disk gone');
    await t.app().openNote('inbox/second.md');
    expect(t.app().currentRel).toBe('inbox/first.md');
    expect(t.app().toast).toBe('disk gone');
  });
});
