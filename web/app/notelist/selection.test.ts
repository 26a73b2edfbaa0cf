import { describe, expect, it } from 'vitest';
import { parseNote, serializeNote } from '../../model';
import { createController } from '../controller';
import { FakeBridge } from '../fakeBridge';
import { clickCard, clickOutcome, draggedRels, selectedInOrder, toggleAll, watchFilterKey, type Selection } from './selection';

const SHOWN = ['a', 'b', 'c', 'd', 'e'];

type Keys = '' | 'ctrl' | 'shift' | 'ctrl+shift';
const keys = (k: Keys) => ({ ctrl: k.includes('ctrl'), shift: k.includes('shift') });
const state = (selecting: boolean, selected: string, anchor: string | null): Selection => ({
  selecting,
  selected: new Set(selected ? selected.split('') : []),
  selectionAnchor: anchor,
});

describe('clickOutcome', () => {
  // selecting, selected, anchor, keys, clicked => selected after, anchor after (or "open")
  it.each<[boolean, string, string | null, Keys, string, string, string | null]>([
    // Plain click outside selection mode opens; the selection is left alone.
    [false, '', null, '', 'c', 'open', null],
    [false, 'ab', 'a', '', 'c', 'open', null],
    // Ctrl turns selection mode on and selects without opening.
    [false, '', null, 'ctrl', 'c', 'c', 'c'],
    // In selection mode a plain click toggles and anchors.
    [true, 'ac', 'a', '', 'c', 'a', 'c'],
    [true, 'a', 'a', '', 'd', 'ad', 'd'],
    [true, 'a', 'a', 'ctrl', 'a', '', 'a'],
    // Shift adds the range from the anchor, either direction, keeping what was selected; the anchor stays.
    [true, 'b', 'b', 'shift', 'd', 'bcd', 'b'],
    [true, 'de', 'd', 'shift', 'b', 'bcde', 'd'],
    [true, 'ae', 'e', 'shift', 'c', 'acde', 'e'],
    [true, 'abc', 'b', 'shift', 'b', 'abc', 'b'],
    // Shift with the anchor gone from the list (or none yet) toggles only the clicked card.
    [true, 'x', 'x', 'shift', 'c', 'cx', 'x'],
    [false, '', null, 'shift', 'c', 'c', null],
    [true, 'c', 'x', 'shift', 'c', '', 'x'],
    // Shift turns selection mode on too, and with a listed anchor selects the range at once.
    [false, '', 'b', 'shift', 'd', 'bcd', 'b'],
    // Ctrl+Shift behaves as Shift.
    [true, 'a', 'a', 'ctrl+shift', 'c', 'abc', 'a'],
  ])('selecting=%s selected=%s anchor=%s %s-click %s → %s (anchor %s)', (selecting, selected, anchor, k, clicked, after, anchorAfter) => {
    const outcome = clickOutcome(state(selecting, selected, anchor), SHOWN, clicked, keys(k));
    if (after === 'open') {
      expect(outcome).toEqual({ open: clicked });
      return;
    }
    expect('selection' in outcome).toBe(true);
    if (!('selection' in outcome)) return;
    expect(outcome.selection.selecting).toBe(true);
    expect([...outcome.selection.selected].sort().join('')).toBe(after);
    expect(outcome.selection.selectionAnchor).toBe(anchorAfter);
  });

  it('never changes the state it was given', () => {
    const before = state(true, 'a', 'a');
    clickOutcome(before, SHOWN, 'd', keys('shift'));
    expect([...before.selected]).toEqual(['a']);
  });
});

function file(title: string, updated: string) {
  return serializeNote({ title, status: 'active', tags: [], pinned: false, created: updated, updated, body: '' });
}

async function library() {
  const bridge = new FakeBridge({
    'inbox/a.md': file('A', '2025-01-05T00:00:00'),
    'inbox/b.md': file('B', '2025-01-04T00:00:00'),
    'work/c.md': file('C', '2025-01-03T00:00:00'),
    '.trash/t.md': file('T', '2025-01-02T00:00:00'),
  });
  const controller = createController({ bridge, getSettings: () => ({ confirmDelete: true, devLogOnStart: false }), pageEvents: { attach: () => () => {} } });
  await controller.getState().reload();
  return controller;
}

describe('clicks on the controller', () => {
  it('opens with a plain click, then selects a Shift range from a Ctrl-click anchor', async () => {
    const controller = await library();
    const shown = controller.getState().notes.filter((n) => !n.rel.startsWith('.trash'));
    clickCard(controller, { ctrlKey: false, shiftKey: false }, 'inbox/b.md', shown);
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    expect(controller.getState().currentRel).toBe('inbox/b.md');
    expect(controller.getState().selecting).toBe(false);

    clickCard(controller, { ctrlKey: true, shiftKey: false }, 'inbox/a.md', shown);
    clickCard(controller, { ctrlKey: false, shiftKey: true }, 'work/c.md', shown);
    expect(controller.getState()).toMatchObject({ selecting: true, selectionAnchor: 'inbox/a.md', currentRel: 'inbox/b.md' });
    expect(selectedInOrder(shown, controller.getState().selected)).toEqual(['inbox/a.md', 'inbox/b.md', 'work/c.md']);
  });

  it('empties the selection and drops the anchor when the filter changes, but stays in selection mode', async () => {
    const controller = await library();
    const stop = watchFilterKey(controller);
    controller.setState({ selecting: true, selected: new Set(['inbox/a.md']), selectionAnchor: 'inbox/a.md' });
    controller.setState({ tagFilter: 'x' });
    expect(controller.getState()).toMatchObject({ selecting: true, selectionAnchor: null });
    expect(controller.getState().selected.size).toBe(0);

    // Other changes (a re-read, a note opened) keep the selection.
    controller.setState({ selected: new Set(['inbox/b.md']), selectionAnchor: 'inbox/b.md' });
    await controller.getState().reload();
    controller.setState({ currentRel: 'inbox/a.md' });
    expect(controller.getState().selectionAnchor).toBe('inbox/b.md');
    stop();
  });
});

describe('what drags and bulk actions take', () => {
  const notes = ['n1', 'n2', 'n3', 'n4'].map((rel) => parseNote(rel, ''));
  it.each<[string, string, string[]]>([
    // A selected card carries the whole selection, in list order.
    ['n4', 'n4 n2', ['n2', 'n4']],
    // An unselected card carries itself alone, whatever else is selected.
    ['n1', 'n4 n2', ['n1']],
    ['n2', '', ['n2']],
  ])('dragging %s with "%s" selected carries %j', (rel, selected, expected) => {
    expect(draggedRels(notes, new Set(selected.split(' ').filter(Boolean)), rel)).toEqual(expected);
  });

  it('select all toggles between every shown note and none', async () => {
    const controller = await library();
    const shown = controller.getState().notes.slice(0, 2);
    controller.setState({ selected: new Set([shown[0].rel]) });
    toggleAll(controller, shown);
    expect([...controller.getState().selected]).toEqual(shown.map((n) => n.rel));
    toggleAll(controller, shown);
    expect(controller.getState().selected.size).toBe(0);
  });
});
