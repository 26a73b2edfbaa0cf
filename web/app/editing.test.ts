import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { serializeNote } from '../model';
import { createController } from './controller';
import { FakeBridge } from './fakeBridge';

const note = serializeNote({ title: 'Two words', status: 'active', tags: [], pinned: false, created: '2025-01-01T00:00:00', updated: '2025-01-01T00:00:00', body: 'b' });

function setup() {
  const bridge = new FakeBridge({ 'work/two words.md': note });
  const controller = createController({
    bridge,
    getSettings: () => ({ confirmDelete: true, devLogOnStart: false }),
    pageEvents: { attach: () => () => {} },
  });
  return { bridge, app: () => controller.getState() };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2025, 5, 7, 8, 9, 10, 11));
});
afterEach(() => vi.useRealTimers());

describe('storing an image of the open note', () => {
  it('names it after the note and the local time, in the note\'s notebook', async () => {
    const t = setup();
    t.app().start();
    await vi.advanceTimersByTimeAsync(0);
    const target = await t.app().storeImage(new File([new Uint8Array(3)], 'shot.png', { type: 'image/png' }));
    expect(target).toBe('assets/two-words-20250607-080910011.png');
    expect(t.bridge.files.has('work/assets/two-words-20250607-080910011.png')).toBe(true);
  });

  it('shows the host\'s error and answers null when storing fails, and null without an open note', async () => {
    const t = setup();
    expect(await t.app().storeImage(new File(['x'], 'a.gif', { type: 'image/gif' }))).toBeNull();
    t.app().start();
    await vi.advanceTimersByTimeAsync(0);
    t.bridge.failNext('save_image', 'invalid image name');
    expect(await t.app().storeImage(new File(['x'], 'a.gif', { type: 'image/gif' }))).toBeNull();
    expect(t.app().toast).toBe("Couldn't save the image: invalid image name");
  });
});

describe('focusing and searching the editor', () => {
  it.each([
    ['focus', 'focusEditor'],
    ['find', 'findInEditor'],
  ] as const)('does a %s at once when the editor is in, and once it comes in when asked before', (method, action) => {
    const t = setup();
    const handle = () => ({ focus: vi.fn(), find: vi.fn() });
    const first = handle();
    // Asked while the editor is still loading: nothing to act on yet.
    t.app()[action]();
    t.app().setEditor(first);
    expect(first[method]).toHaveBeenCalledTimes(1);
    expect(first[method === 'focus' ? 'find' : 'focus']).not.toHaveBeenCalled();
    // Asked once only: a later editor is not acted on by it.
    const second = handle();
    t.app().setEditor(null);
    t.app().setEditor(second);
    expect(second[method]).not.toHaveBeenCalled();
    t.app()[action]();
    expect(second[method]).toHaveBeenCalledTimes(1);
  });
});

it("knows the editor's view is in the page only while that editor is mounted", () => {
  const t = setup();
  // Told by no editor: nothing to know.
  t.app().setEditorPlaced();
  expect(t.app().editorPlaced).toBe(false);
  t.app().setEditor({ focus: vi.fn() });
  expect(t.app().editorPlaced).toBe(false);
  t.app().setEditorPlaced();
  expect(t.app().editorPlaced).toBe(true);
  t.app().setEditor(null);
  expect(t.app().editorPlaced).toBe(false);
});
