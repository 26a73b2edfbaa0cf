// The Markdown editor: its component and handle, the formatting toolbar, and
// the pure helpers its owner needs for images. The editor itself loads on
// first use, so the first screen does not wait for it.
import { lazy } from 'react';
import { shortIdlePeriods } from './idle';

export const Editor = lazy(() => loadEditor().then((module) => ({ default: module.Editor })));

// The editor's libraries take a tenth of a second and more to start. Imported one
// after another, each starts in a task of its own, so none holds the page that long.
async function loadEditor() {
  parseWithinIdlePeriods();
  await import('@codemirror/state');
  await import('@codemirror/view');
  await import('@codemirror/language');
  await import('@codemirror/autocomplete');
  await import('@codemirror/lang-css');
  await import('@codemirror/lang-javascript');
  await import('@codemirror/lang-html');
  await import('@codemirror/lang-markdown');
  return import('./Editor');
}

// Where the browser reports pending input, the editor's background parse takes
// slices of up to a tenth of a second, trusting a key or a click to cut one short;
// frames wait behind them all the same, so scrolling and the list's motion stall.
// Without that report it works within the browser's idle periods, as it does in
// the window's web view, each period told as short (see idle.ts). Read once, when
// the parser loads: hidden before that.
function parseWithinIdlePeriods(): void {
  const { scheduling } = navigator as { scheduling?: object };
  if (scheduling && 'isInputPending' in scheduling) Object.defineProperty(navigator, 'scheduling', { value: undefined, configurable: true });
  if (typeof window !== 'undefined') shortIdlePeriods(window);
}

export type { EditorHandle, EditorProps } from './Editor';
export { FormattingToolbar } from './Toolbar';
export type { Snippet } from './extensions';
export type { ImageHandler } from './images';
export { imageFileName, altText } from './imageNames';
