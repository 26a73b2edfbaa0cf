// The highlighter and the math typesetter are separate chunks, fetched the first time a note needs them.
// Rendering stays synchronous: until a library has arrived, its blocks render plainly, and listeners
// (the preview) are told to render again once it is there.
import type { HLJSApi } from 'highlight.js';

type Katex = typeof import('katex').default;

let hljs: HLJSApi | null = null;
let katex: Katex | null = null;
let hljsLoad: Promise<HLJSApi> | null = null;
let katexLoad: Promise<Katex> | null = null;
let version = 0;
const listeners = new Set<() => void>();

function arrived(): void {
  version += 1;
  for (const listener of listeners) listener();
}

/** The highlighter, if it has arrived. */
export const highlighter = (): HLJSApi | null => hljs;
/** The math typesetter, if it has arrived. */
export const typesetter = (): Katex | null => katex;

/** Starts (once) and awaits the highlighter's load. */
export function loadHighlighter(): Promise<HLJSApi> {
  hljsLoad ??= import('./hljs').then((m) => {
    hljs = m.default;
    arrived();
    return hljs;
  });
  return hljsLoad;
}

/** Starts (once) and awaits the math typesetter's load, with its style sheet. */
export function loadTypesetter(): Promise<Katex> {
  katexLoad ??= import('./katex').then((m) => {
    katex = m.default;
    arrived();
    return katex;
  });
  return katexLoad;
}

/** Grows by one each time a library arrives: HTML rendered before it is stale. */
export const libraryVersion = (): number => version;

/** Calls `listener` whenever a library arrives; returns the unsubscribe. */
export function onLibraryArrived(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
