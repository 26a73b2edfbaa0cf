// The Markdown editor: its component and handle, the formatting toolbar, and
// the pure helpers its owner needs for images.
export { Editor, type EditorHandle, type EditorProps } from './Editor';
export { FormattingToolbar } from './Toolbar';
export type { Snippet } from './extensions';
export { imageFileName, altText, type ImageHandler } from './images';
