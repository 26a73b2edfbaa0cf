// File dialogs and message boxes: native through the shell in the window,
// our own in-page dialogs in a browser. All answer asynchronously.
import { callShell, isWindowMode } from './shell';
import { readPaths, showDialog, type DialogKind } from './inpage';

export type { DialogKind };
export type FileFilter = { name: string; extensions: string[] };

export type OpenDialogOptions = { title?: string; filters?: FileFilter[]; multiple?: boolean };
export type SaveDialogOptions = { title?: string; defaultPath?: string; filters?: FileFilter[] };
export type MessageOptions = { title?: string; kind?: DialogKind };

const APP_TITLE = 'TAVLO';

function filterHint(filters: FileFilter[] | undefined): string | undefined {
  if (!filters || filters.length === 0) return undefined;
  return filters.map((f) => `${f.name} (${f.extensions.map((e) => '.' + e).join(' ')})`).join(', ');
}

function pathCheck(multiple: boolean) {
  return (value: string) => {
    const paths = readPaths(value, multiple);
    return typeof paths === 'string' ? paths : null;
  };
}

/** Asks for files to open. Resolves with their absolute paths, or null when nothing was chosen. */
export async function openFileDialog(options: OpenDialogOptions = {}): Promise<string[] | null> {
  const title = options.title ?? 'Open';
  const multiple = options.multiple ?? false;
  if (isWindowMode()) {
    const answer = await callShell<unknown>('openDialog', { title, filters: options.filters ?? [], multiple });
    const paths = (typeof answer === 'string' ? [answer] : Array.isArray(answer) ? answer : []).filter(
      (path): path is string => typeof path === 'string' && path !== '',
    );
    return paths.length > 0 ? paths : null;
  }
  const hint = [filterHint(options.filters), multiple ? 'One path per line; Shift+Enter adds a line.' : undefined]
    .filter(Boolean)
    .join(' ');
  const answer = await showDialog(
    { title, cancel: true, field: { value: '', multiline: multiple, hint: hint || undefined } },
    pathCheck(multiple),
  );
  if (!answer.ok) return null;
  return readPaths(answer.value, multiple) as string[];
}

/** Asks where to save. Resolves with the chosen absolute path, or null when cancelled. */
export async function saveFileDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  const title = options.title ?? 'Save';
  const defaultPath = options.defaultPath ?? '';
  if (isWindowMode()) {
    const answer = await callShell<unknown>('saveDialog', { title, defaultPath, filters: options.filters ?? [] });
    return typeof answer === 'string' && answer !== '' ? answer : null;
  }
  const answer = await showDialog(
    { title, cancel: true, field: { value: defaultPath, multiline: false, hint: filterHint(options.filters) } },
    pathCheck(false),
  );
  if (!answer.ok) return null;
  return (readPaths(answer.value, false) as string[])[0];
}

/** Shows a message with an OK button; resolves once it is dismissed. */
export async function message(text: string, options: MessageOptions = {}): Promise<void> {
  const title = options.title ?? APP_TITLE;
  const kind = options.kind ?? 'info';
  if (isWindowMode()) {
    await callShell('message', { title, text, kind, buttons: 'ok' });
    return;
  }
  await showDialog({ title, text, kind, cancel: false });
}

/** Asks a question with OK and Cancel; resolves true only when OK was chosen. */
export async function confirm(text: string, options: MessageOptions = {}): Promise<boolean> {
  const title = options.title ?? APP_TITLE;
  const kind = options.kind ?? 'warning';
  if (isWindowMode()) {
    return (await callShell<unknown>('message', { title, text, kind, buttons: 'okCancel' })) === true;
  }
  return (await showDialog({ title, text, kind, cancel: true })).ok;
}
