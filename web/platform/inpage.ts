// The dialogs of browser mode, drawn in the page with plain DOM: a message
// box (OK, or OK and Cancel) and a path prompt standing in for the native
// open and save dialogs. Modal: while one is open, keys go to it alone.
import './dialog.css';

export type DialogKind = 'info' | 'warning' | 'error';

export interface InPageDialog {
  title: string;
  text?: string;
  kind?: DialogKind;
  /** Shows Cancel beside OK. */
  cancel: boolean;
  /** A path field; `multiline` takes one path per line. */
  field?: { value: string; multiline: boolean; hint?: string };
}

export type DialogAnswer = { ok: boolean; value: string };

type Open = { onKey(event: KeyboardEvent): void; overlay: HTMLElement; dismiss(): void };
const stack: Open[] = [];

function onWindowKey(event: KeyboardEvent): void {
  let top = stack[stack.length - 1];
  // A dialog whose layer was removed from the page by someone else counts as cancelled.
  while (top && !top.overlay.isConnected) {
    top.dismiss();
    top = stack[stack.length - 1];
  }
  if (!top) return;
  // Nothing behind a modal dialog reacts to keys (shortcuts included);
  // the browser's own default actions, like typing, still happen.
  event.stopPropagation();
  top.onKey(event);
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string) {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

let nextId = 0;

/** Paths typed into the field, one per line, or an error text. */
export function readPaths(value: string, multiple: boolean): string[] | string {
  const lines = multiple ? value.split('\n') : [value];
  const paths = lines.map((line) => line.trim()).filter((line) => line !== '');
  if (paths.length === 0) return 'Enter a path.';
  const relative = paths.find((path) => !path.startsWith('/'));
  if (relative !== undefined) return `Enter a full path, starting with /: ${relative}`;
  return paths;
}

/**
 * Shows one dialog and resolves with the answer: OK (or Enter) gives ok true,
 * Cancel (or Escape) ok false. `check` may refuse the field's value with a
 * text, which is shown while the dialog stays open.
 */
export function showDialog(spec: InPageDialog, check?: (value: string) => string | null): Promise<DialogAnswer> {
  return new Promise((resolve) => {
    const id = `sys-dialog-${++nextId}`;
    const before = document.activeElement as HTMLElement | null;

    const overlay = element('div', 'sys-dialog');
    const box = element('div', 'sys-box');
    box.setAttribute('role', spec.field ? 'dialog' : 'alertdialog');
    box.setAttribute('aria-modal', 'true');
    box.setAttribute('aria-labelledby', `${id}-title`);
    box.dataset.kind = spec.kind ?? 'info';

    const title = element('h2', 'sys-title', spec.title);
    title.id = `${id}-title`;
    box.append(title);
    if (spec.text) {
      const text = element('p', 'sys-text', spec.text);
      text.id = `${id}-text`;
      box.setAttribute('aria-describedby', text.id);
      box.append(text);
    }

    let field: HTMLInputElement | HTMLTextAreaElement | null = null;
    const error = element('p', 'sys-error');
    error.setAttribute('role', 'alert');
    error.hidden = true;
    if (spec.field) {
      field = spec.field.multiline ? element('textarea', 'sys-path mono') : element('input', 'sys-path mono');
      if (field instanceof HTMLTextAreaElement) field.rows = 3;
      else field.type = 'text';
      field.value = spec.field.value;
      field.spellcheck = false;
      field.setAttribute('aria-label', 'Path');
      box.append(field);
      if (spec.field.hint) box.append(element('p', 'sys-hint', spec.field.hint));
      box.append(error);
    }

    const buttons = element('div', 'sys-buttons');
    const ok = element('button', 'sys-ok', 'OK');
    ok.type = 'button';
    let cancel: HTMLButtonElement | null = null;
    if (spec.cancel) {
      cancel = element('button', 'sys-cancel', 'Cancel');
      cancel.type = 'button';
      buttons.append(cancel);
    }
    buttons.append(ok);
    box.append(buttons);
    overlay.append(box);

    let done = false;
    const finish = (answer: DialogAnswer) => {
      if (done) return;
      done = true;
      stack.splice(stack.indexOf(entry), 1);
      if (stack.length === 0) window.removeEventListener('keydown', onWindowKey, true);
      overlay.remove();
      if (before && before.isConnected) before.focus();
      resolve(answer);
    };
    const confirm = () => {
      const value = field?.value ?? '';
      const problem = check?.(value) ?? null;
      if (problem !== null) {
        error.textContent = problem;
        error.hidden = false;
        field?.focus();
        return;
      }
      finish({ ok: true, value });
    };
    const dismiss = () => finish({ ok: false, value: field?.value ?? '' });

    const focusables = () => [field, cancel, ok].filter((node): node is NonNullable<typeof node> => node !== null);
    const entry: Open = {
      overlay,
      dismiss,
      onKey(event) {
        if (event.key === 'Escape') {
          event.preventDefault();
          dismiss();
        } else if (event.key === 'Enter' && !event.isComposing) {
          // Enter on a focused button presses that button; Shift+Enter in
          // the multi-line field starts a new line.
          if (event.shiftKey && field instanceof HTMLTextAreaElement) return;
          event.preventDefault();
          if (event.target instanceof HTMLButtonElement && box.contains(event.target)) event.target.click();
          else confirm();
        } else if (event.key === 'Tab') {
          const order = focusables();
          const at = order.indexOf(document.activeElement as never);
          const next = at < 0 ? 0 : (at + (event.shiftKey ? order.length - 1 : 1)) % order.length;
          event.preventDefault();
          order[next].focus();
        }
      },
    };

    ok.addEventListener('click', confirm);
    cancel?.addEventListener('click', dismiss);

    if (stack.length === 0) window.addEventListener('keydown', onWindowKey, true);
    stack.push(entry);
    document.body.append(overlay);
    if (field) {
      field.focus();
      field.select();
    } else {
      ok.focus();
    }
  });
}
