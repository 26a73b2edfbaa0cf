// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseNote, serializeNote } from '../model';
import { createController } from './controller';
import { FakeBridge } from './fakeBridge';
import { importingSlice, importTarget } from './importing';

const note = serializeNote({ title: 'A', status: 'active', tags: [], pinned: false, created: '2025-01-01T00:00:00', updated: '2025-01-01T00:00:00', body: 'a' });

function setup(chosen: string[] | null) {
  const bridge = new FakeBridge({ 'inbox/a.md': note, 'work/b.md': note });
  const controller = createController({
    bridge,
    getSettings: () => ({ confirmDelete: true, devLogOnStart: false }),
    pageEvents: { attach: () => () => {} },
  });
  const app = () => controller.getState();
  // The dialog is the only outside piece: the rest is the controller's own slice.
  const importFiles = importingSlice({ get: app, set: (patch) => controller.setState(patch), bridge, chooseFiles: async () => chosen }).importFiles;
  return { bridge, app, importFiles };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'] });
  vi.setSystemTime(new Date(2025, 5, 7, 8, 9, 10));
});
afterEach(() => vi.useRealTimers());

describe('importing files', () => {
  it('creates a note per readable file, skips the rest, and says how many went where', async () => {
    const t = setup(['/home/u/Plan.md', '/home/u/missing.md']);
    t.bridge.outside.set('/home/u/Plan.md', '# Plan for May\n\nsteps');
    t.app().start();
    await vi.advanceTimersByTimeAsync(0);
    t.app().chooseView('trash');
    await t.importFiles();
    expect(t.bridge.files.has('inbox/plan-for-may.md')).toBe(true);
    expect(parseNote('inbox/plan-for-may.md', t.bridge.files.get('inbox/plan-for-may.md')!)).toMatchObject({
      title: 'Plan for May',
      body: 'steps',
      created: '2025-06-07T08:09:10',
    });
    expect(t.app()).toMatchObject({ view: 'all', currentRel: 'inbox/plan-for-may.md', toast: 'Imported 1 note into Inbox' });
  });

  it('keeps a note file as it is, into the chosen notebook; nothing chosen does nothing', async () => {
    const t = setup(['/x/Other.md']);
    const text = '---\ntitle: Kept\ndescription: mine\n---\nbody';
    t.bridge.outside.set('/x/Other.md', text.replace(/\n/g, '\r\n'));
    t.app().start();
    await vi.advanceTimersByTimeAsync(0);
    t.app().selectNotebook('work');
    await t.importFiles();
    expect(t.bridge.files.get('work/other.md')).toBe(text);
    expect(t.app().toast).toBe('Imported 1 note into Work');

    const none = setup(null);
    await none.importFiles();
    expect(none.bridge.commands()).toEqual([]);
  });

  it('says so when nothing could be imported', async () => {
    const t = setup(['/gone.md']);
    await t.importFiles();
    expect(t.app().toast).toBe('Nothing imported');
  });

  it.each([
    [null, 'all', 'inbox'],
    [null, 'devlog', 'inbox'],
    [null, 'snippets', 'snippets'],
    [null, 'templates', 'templates'],
    ['work/sub', 'all', 'work/sub'],
  ] as const)('target of notebook %s in view %s is %s', (notebook, view, target) => {
    expect(importTarget(notebook, view)).toBe(target);
  });
});
