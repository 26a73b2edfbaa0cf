// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';

const calls: string[] = [];
vi.mock('../../platform', () => ({
  startDragging: async () => void calls.push('drag'),
  toggleMaximize: async () => void calls.push('maximize'),
}));

const { onDragMouseDown } = await import('./drag');

describe('window drag regions', () => {
  beforeEach(() => {
    calls.length = 0;
    document.body.innerHTML = '<div id="bar"><span id="crumb">inbox/a.md</span><button id="pin"><svg><path id="glyph"/></svg></button><input id="field"></div>';
  });
  const press = (id: string, init: { button?: number; detail?: number } = {}) =>
    onDragMouseDown({ target: document.getElementById(id), button: init.button ?? 0, detail: init.detail ?? 1 } as never);

  it.each([
    ['the region itself', 'bar', {}, ['drag']],
    ['plain text in it', 'crumb', {}, ['drag']],
    ['a second press (double click)', 'bar', { detail: 2 }, ['maximize']],
    ['a third press', 'bar', { detail: 3 }, []],
    ['the right button', 'bar', { button: 2 }, []],
    ['a button inside', 'pin', {}, []],
    ['the drawing inside a button', 'glyph', {}, []],
    ['a field inside', 'field', {}, []],
  ])('a press on %s', (_name, id, init, expected) => {
    press(id, init);
    expect(calls).toEqual(expected);
  });
});
