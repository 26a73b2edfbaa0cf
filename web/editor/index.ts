// The Markdown editor: its component and handle, the formatting toolbar, and
// the pure helpers its owner needs for images. The editor itself loads on
// first use, so the first screen does not wait for it.
import { lazy } from 'react';

export const Editor = lazy(() => import('./Editor').then((module) => ({ default: module.Editor })));
export type { EditorHandle, EditorProps } from './Editor';
export { FormattingToolbar } from './Toolbar';
export type { Snippet } from './extensions';
export type { ImageHandler } from './images';
export { imageFileName, altText } from './imageNames';
