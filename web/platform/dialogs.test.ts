// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { confirm, message, openFileDialog, saveFileDialog } from './dialogs';

function box(): HTMLElement {
  const el = document.querySelector<HTMLElement>('.sys-box');
  if (!el) throw new Error('no dialog open');
  return el;
}

function press(key: string, init: KeyboardEventInit = {}) {
  const target = document.activeElement ?? document.body;
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }));
}

function button(label: 'OK' | 'Cancel'): HTMLButtonElement {
  return [...box().querySelectorAll('button')].find((b) => b.textContent === label)!;
}

function typeInto(value: string) {
  const field = box().querySelector<HTMLInputElement | HTMLTextAreaElement>('.sys-path')!;
  field.value = value;
}

afterEach(() => {
  document.body.replaceChildren();
  delete window.webkit;
});

describe('in-page confirm', () => {
  it.each<[string, () => void, boolean]>([
    ['OK', () => button('OK').click(), true],
    ['Cancel', () => button('Cancel').click(), false],
    ['Escape', () => press('Escape'), false],
    ['Enter', () => press('Enter'), true],
  ])('answers %s with %s and goes away', async (_name, act, expected) => {
    const answer = confirm('Delete "Plan" forever?', { title: 'Delete' });
    expect(box().getAttribute('role')).toBe('alertdialog');
    expect(box().textContent).toContain('Delete "Plan" forever?');
    act();
    await expect(answer).resolves.toBe(expected);
    expect(document.querySelector('.sys-dialog')).toBeNull();
  });

  it('keeps keys away from the page while open and gives focus back after', async () => {
    const before = document.createElement('button');
    document.body.append(before);
    before.focus();
    const seen: string[] = [];
    const shortcut = (e: KeyboardEvent) => seen.push(e.key);
    window.addEventListener('keydown', shortcut);
    const answer = confirm('Empty Trash?');
    press('n', { ctrlKey: true });
    press('Escape');
    await answer;
    press('k', { ctrlKey: true });
    window.removeEventListener('keydown', shortcut);
    expect(seen).toEqual(['k']);
    expect(document.activeElement).toBe(before);
  });

  it('lets Enter on a focused Cancel button cancel', async () => {
    const answer = confirm('Sure?');
    button('Cancel').focus();
    press('Enter');
    await expect(answer).resolves.toBe(false);
  });
});

describe('in-page message', () => {
  it('resolves once dismissed', async () => {
    const done = message('Sync failed: no remote', { kind: 'error' });
    expect(box().dataset.kind).toBe('error');
    expect(box().querySelectorAll('button')).toHaveLength(1);
    press('Enter');
    await expect(done).resolves.toBeUndefined();
  });
});

describe('in-page file dialogs', () => {
  it('save: offers the default path and answers the edited one, or null on cancel', async () => {
    let answer = saveFileDialog({ defaultPath: '/home/u/plan.html', filters: [{ name: 'Web page', extensions: ['html'] }] });
    const field = box().querySelector<HTMLInputElement>('.sys-path')!;
    expect(field.value).toBe('/home/u/plan.html');
    expect(box().textContent).toContain('Web page (.html)');
    typeInto('  /tmp/out.html ');
    press('Enter');
    await expect(answer).resolves.toBe('/tmp/out.html');

    answer = saveFileDialog({ defaultPath: '/tmp/x.md' });
    press('Escape');
    await expect(answer).resolves.toBeNull();
  });

  it('refuses empty and relative paths with a message and stays open', async () => {
    const answer = saveFileDialog({ defaultPath: 'plan.html' });
    press('Enter');
    const error = box().querySelector<HTMLElement>('.sys-error')!;
    expect(error.hidden).toBe(false);
    expect(error.textContent).toBe('Enter a full path, starting with /: plan.html');
    typeInto('   ');
    button('OK').click();
    expect(error.textContent).toBe('Enter a path.');
    typeInto('/home/u/plan.html');
    button('OK').click();
    await expect(answer).resolves.toBe('/home/u/plan.html');
  });

  it('open with multiple: one path per line, blank lines ignored', async () => {
    const answer = openFileDialog({ multiple: true });
    expect(box().querySelector('textarea')).not.toBeNull();
    typeInto('/a/one.md\n\n  /b/two words.html  \n');
    press('Enter', { shiftKey: true }); // a new line, not an answer
    expect(document.querySelector('.sys-dialog')).not.toBeNull();
    press('Enter');
    await expect(answer).resolves.toEqual(['/a/one.md', '/b/two words.html']);
  });

  it('open cancelled answers null', async () => {
    const answer = openFileDialog({});
    button('Cancel').click();
    await expect(answer).resolves.toBeNull();
  });
});

describe('window mode', () => {
  function stubShell(answer: (msg: Record<string, unknown>) => unknown) {
    const sent: Array<Record<string, unknown>> = [];
    window.webkit = {
      messageHandlers: {
        tavlo: {
          postMessage: vi.fn(async (msg: Record<string, unknown>) => {
            sent.push(msg);
            return answer(msg);
          }),
        },
      },
    };
    return sent;
  }

  it('asks the shell instead of drawing dialogs', async () => {
    const sent = stubShell((msg) => (msg.op === 'message' ? msg.buttons === 'okCancel' : null));
    await expect(confirm('Empty Trash?', { title: 'Trash' })).resolves.toBe(true);
    await expect(message('Done')).resolves.toBeUndefined();
    expect(sent).toEqual([
      { op: 'message', title: 'Trash', text: 'Empty Trash?', kind: 'warning', buttons: 'okCancel' },
      { op: 'message', title: 'TAVLO', text: 'Done', kind: 'info', buttons: 'ok' },
    ]);
    expect(document.querySelector('.sys-dialog')).toBeNull();
  });

  it.each<[unknown, string[] | null]>([
    [null, null],
    [[], null],
    ['/a.md', ['/a.md']],
    [['/a.md', '/b.html'], ['/a.md', '/b.html']],
  ])('open dialog answer %j → %j', async (reply, expected) => {
    const sent = stubShell(() => reply);
    const filters = [{ name: 'Markdown or HTML', extensions: ['md', 'html'] }];
    await expect(openFileDialog({ title: 'Import', filters, multiple: true })).resolves.toEqual(expected);
    expect(sent[0]).toEqual({ op: 'openDialog', title: 'Import', filters, multiple: true });
  });

  it('passes a shell failure on as a text', async () => {
    stubShell(() => {
      throw new Error('dialog failed');
    });
    await expect(saveFileDialog({ defaultPath: 'a.md' })).rejects.toBe('dialog failed');
  });
});
