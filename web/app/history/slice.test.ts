import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseNote, serializeNote, type Note } from '../../model';
import { createSettingsStore } from '../../settings';
import { createController } from '../controller';
import { FakeBridge } from '../fakeBridge';
import { RESTORED_TEXT } from './slice';

const file = (title: string, body: string, fields: Partial<Note> = {}) =>
  serializeNote({ title, status: 'active', tags: [], pinned: false, created: '2025-01-01T00:00:00', updated: '2025-01-01T00:00:00', body, ...fields });

function setup() {
  const bridge = new FakeBridge({ 'inbox/a.md': file('A', 'now\n', { status: 'done', tags: ['x'], pinned: true }), 'inbox/b.md': file('B', 'b\n') });
  const controller = createController({
    bridge,
    settings: createSettingsStore(null),
    getSettings: () => ({ confirmDelete: true, devLogOnStart: false }),
    pageEvents: { attach: () => () => {} },
    startBackup: () => {},
  });
  const app = () => controller.getState();
  const keep = (rel: string, content: string) => bridge.snapshot(rel, content, true);
  return { bridge, app, keep };
}

async function started() {
  const t = setup();
  t.app().start();
  await vi.advanceTimersByTimeAsync(0);
  await t.app().openNote('inbox/a.md');
  return t;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2025, 5, 7, 8, 9, 10));
});
afterEach(() => vi.useRealTimers());

describe('loading', () => {
  it('lists the versions newest first, reads the newest, and re-reads on another choice keeping the pane', async () => {
    const t = await started();
    await t.keep('inbox/a.md', file('A', 'one\n'));
    await t.keep('inbox/a.md', file('A', 'two\n'));
    const [older, newer] = t.bridge.versions.get('inbox/a.md')!.map((v) => v.id);
    t.app().openHistory();
    await t.app().loadHistory('inbox/a.md');
    expect(t.app().history).toMatchObject({ versions: [newer, older], chosen: newer, pane: 'diff' });
    expect(parseNote('inbox/a.md', t.app().history!.text).body).toBe('two\n');

    t.app().setHistoryPane('full');
    await t.app().chooseVersion(older);
    expect(t.app().history).toMatchObject({ chosen: older, pane: 'full' });
    expect(parseNote('inbox/a.md', t.app().history!.text).body).toBe('one\n');
  });

  it('a failed listing gives an empty list; an unreadable version gives empty text', async () => {
    const t = await started();
    t.bridge.failNext('list_history');
    await t.app().loadHistory('inbox/a.md');
    expect(t.app().history).toMatchObject({ versions: [], chosen: null, text: '' });

    await t.keep('inbox/a.md', file('A', 'one\n'));
    t.bridge.failNext('read_history');
    await t.app().loadHistory('inbox/a.md');
    expect(t.app().history?.versions).toHaveLength(1);
    expect(t.app().history?.text).toBe('');
  });

  it('an answer for a note the dialog has left is dropped', async () => {
    const t = await started();
    await t.keep('inbox/a.md', file('A', 'of a\n'));
    const held = t.bridge.hold('read_history');
    const first = t.app().loadHistory('inbox/a.md');
    await vi.advanceTimersByTimeAsync(0);
    await t.app().loadHistory('inbox/b.md');
    held.release();
    await first;
    expect(t.app().history).toMatchObject({ rel: 'inbox/b.md', versions: [], text: '' });
  });
});

describe('restoreVersion', () => {
  it('keeps the text now as a forced version, then puts back title and body only', async () => {
    const t = await started();
    const version = parseNote('inbox/a.md', file('Old title', 'old\n'), 1);
    t.app().editCurrent({ body: 'typed\n' });
    t.app().openHistory();
    await t.app().restoreVersion(version);

    // The pending edit is written before the copy is kept.
    const commands = t.bridge.commands();
    expect(commands.indexOf('write_file')).toBeLessThan(commands.lastIndexOf('snapshot'));
    const forced = t.bridge.calls.filter(([c, , , force]) => c === 'snapshot' && force === true);
    expect(forced.map(([, rel, content]) => [rel, parseNote('inbox/a.md', String(content)).body])).toEqual([['inbox/a.md', 'typed\n']]);

    expect(t.app().current).toMatchObject({ title: 'Old title', body: 'old\n', status: 'done', tags: ['x'], pinned: true, updated: '2025-06-07T08:09:10' });
    expect(t.app()).toMatchObject({ historyOpen: false, history: null, toast: RESTORED_TEXT, saveState: 'saving', restoreCount: 1 });
    await vi.advanceTimersByTimeAsync(600);
    expect(parseNote('inbox/a.md', t.bridge.files.get('inbox/a.md')!).body).toBe('old\n');
  });

  it('restoring twice keeps both earlier texts', async () => {
    const t = await started();
    await t.app().restoreVersion(parseNote('inbox/a.md', file('A', 'v1\n'), 1));
    await t.app().restoreVersion(parseNote('inbox/a.md', file('A', 'v2\n'), 2));
    const kept = t.bridge.versions.get('inbox/a.md')!.map((v) => parseNote('inbox/a.md', v.content).body);
    expect(kept).toContain('now\n');
    expect(kept).toContain('v1\n');
    expect(t.app().current?.body).toBe('v2\n');
  });

  it('a failed snapshot does not stop the restore', async () => {
    const t = await started();
    t.bridge.failNext('snapshot');
    await t.app().restoreVersion(parseNote('inbox/a.md', file('A', 'back\n'), 1));
    expect(t.app().current?.body).toBe('back\n');
  });

  it('never lands in another note when the open note changed while the edit was written', async () => {
    const t = await started();
    t.app().editCurrent({ body: 'typed\n' });
    const held = t.bridge.hold('write_file');
    const restoring = t.app().restoreVersion(parseNote('inbox/a.md', file('A', 'old\n'), 1));
    await vi.advanceTimersByTimeAsync(0);
    const switching = t.app().openNote('inbox/b.md');
    held.release();
    await Promise.all([restoring, switching]);
    expect(t.app().current).toMatchObject({ rel: 'inbox/b.md', body: 'b\n' });
    expect(t.app().pending).toBeNull();
  });
});
