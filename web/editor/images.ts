// Images pasted or dropped into the editor: each is stored through the owner's
// handler, one after another, and linked where it landed. The pure parts
// (the inserted text) are exported for tests.
import { EditorView as View, type EditorView } from '@codemirror/view';
import { altText } from './imageNames';

/** Stores one image and answers the link target, or null when nothing was stored. */
export type ImageHandler = (file: File) => Promise<string | null>;

/** What to insert for the stored images at a position: on a line of its own unless the line is blank before it. */
export function imageInsert(links: readonly string[], lineBefore: string, lineText: string): string {
  const text = links.join('\n');
  return lineBefore.length > 0 && /[^ ]/.test(lineText) ? '\n' + text : text;
}

const imagesOf = (files: FileList | null | undefined) => [...(files ?? [])].filter((file) => file.type.startsWith('image/'));

async function insertImages(view: EditorView, files: File[], at: number, handler: ImageHandler): Promise<void> {
  const links: string[] = [];
  for (const file of files) {
    let target: string | null = null;
    try {
      target = await handler(file);
    } catch {
      target = null;
    }
    if (target) links.push(`![${altText(file.name)}](${target})`);
  }
  if (links.length === 0 || !view.dom.isConnected) return;
  // The text may have changed while the images were stored.
  const pos = Math.min(at, view.state.doc.length);
  const line = view.state.doc.lineAt(pos);
  const insert = imageInsert(links, line.text.slice(0, pos - line.from), line.text);
  view.dispatch({ changes: { from: pos, insert }, selection: { anchor: pos + insert.length }, userEvent: 'input.paste' });
  view.focus();
}

/** Paste and drop of image files; without a handler the editor's own handling runs. */
export function imageDrops(getHandler: () => ImageHandler | undefined) {
  return View.domEventHandlers({
    paste(event, view) {
      const handler = getHandler();
      const files = imagesOf(event.clipboardData?.files);
      if (!handler || files.length === 0) return false;
      event.preventDefault();
      void insertImages(view, files, view.state.selection.main.head, handler);
      return true;
    },
    drop(event, view) {
      const handler = getHandler();
      const files = imagesOf(event.dataTransfer?.files);
      if (!handler || files.length === 0) return false;
      event.preventDefault();
      const at = view.posAtCoords({ x: event.clientX, y: event.clientY }) ?? view.state.selection.main.head;
      void insertImages(view, files, at, handler);
      return true;
    },
  });
}
