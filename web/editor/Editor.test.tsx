// @vitest-environment jsdom
import { EditorView } from '@codemirror/view';
import { act, createRef } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { EditorHandle, EditorProps } from './Editor';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;

beforeEach(() => {
  // Each test starts with a page that has made no view yet.
  vi.resetModules();
  // jsdom lays nothing out: the view's measuring finds no boxes.
  const none = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
  Range.prototype.getClientRects = none;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.restoreAllMocks();
});

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
// The first view comes through a message channel, whose message may arrive after a
// timer's on a loaded machine: wait for the view rather than for one task.
const firstView = () =>
  act(() => vi.waitFor(() => expect(host.querySelector('.cm-content')).not.toBeNull()));
const shownText = () => host.querySelector('.cm-content')?.textContent ?? null;

async function editorWith() {
  const { Editor } = await import('./Editor');
  const ref = createRef<EditorHandle>();
  const onChange = vi.fn<(text: string) => void>();
  const onPlaced = vi.fn();
  const draw = (props: Partial<EditorProps>) =>
    act(() => root.render(<Editor ref={ref} docKey="a.md" value="first" onChange={onChange} onPlaced={onPlaced} {...props} />));
  return { ref, onChange, onPlaced, draw };
}

it("makes the page's first view a task after mounting, with what changed meanwhile and the focus asked for", async () => {
  const focus = vi.spyOn(EditorView.prototype, 'focus');
  const { ref, onChange, onPlaced, draw } = await editorWith();
  draw({ value: 'first' });
  expect(shownText()).toBeNull();
  // Before the view exists: a newer text, other settings, and a focus.
  draw({ value: 'second', lineNumbers: false });
  ref.current!.focus();
  expect(onPlaced).not.toHaveBeenCalled();
  await firstView();
  expect(shownText()).toBe('second');
  expect(onPlaced).toHaveBeenCalledTimes(1);
  expect(host.querySelector('.cm-gutters')).toBeNull();
  expect(focus).toHaveBeenCalledTimes(1);
  // A text from outside is not reported back as an edit.
  expect(onChange).not.toHaveBeenCalled();
});

it('makes later views at once, so a switch of notes never shows an empty pane', async () => {
  const { draw } = await editorWith();
  draw({ value: 'first' });
  await firstView();
  draw({ docKey: 'b.md', value: 'other note' });
  expect(shownText()).toBe('other note');
});

it('makes no view when unmounted before its task', async () => {
  const { draw } = await editorWith();
  draw({ value: 'first' });
  act(() => root.unmount());
  await nextTask();
  expect(host.querySelector('.cm-editor')).toBeNull();
  root = createRoot(host);
});
