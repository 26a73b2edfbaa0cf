// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_SETTINGS, mergeSettings, type Settings, type SettingsPatch } from '../record';
import type { SettingsDialogProps } from './props';
import { SettingsDialog } from './SettingsDialog';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
let host: HTMLElement | null = null;

afterEach(() => {
  act(() => root?.unmount());
  host?.remove();
  root = null;
  host = null;
});

/** Draws the dialog over a live record: every patch is laid over it and the dialog redrawn, as the workspace does. */
function open(overrides: Partial<SettingsDialogProps> = {}, record: Partial<Settings> = {}) {
  let settings: Settings = { ...DEFAULT_SETTINGS, ...record };
  const patches: SettingsPatch[] = [];
  const props: SettingsDialogProps = {
    settings,
    onChange: (patch) => {
      patches.push(patch);
      settings = mergeSettings(settings, patch);
      draw();
    },
    mode: 'dark',
    onTheme: vi.fn(),
    rootPath: '/home/u/Documents/TAVLO',
    onOpenFolder: vi.fn(),
    onBackupNow: vi.fn(async () => 'b'),
    onOpenBackups: vi.fn(),
    listBackups: vi.fn(async () => []),
    onImport: vi.fn(),
    onClose: vi.fn(),
    onOpenUrl: vi.fn(),
    syncing: false,
    onSyncNow: vi.fn(),
    gitOk: true,
    ...overrides,
  };
  host = document.body.appendChild(document.createElement('div'));
  root = createRoot(host);
  function draw(more: Partial<SettingsDialogProps> = {}) {
    Object.assign(props, more);
    act(() => root!.render(<SettingsDialog {...props} settings={settings} />));
  }
  draw();
  return { props, patches, draw, settings: () => settings };
}

const q = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text || b.getAttribute('aria-label') === text)!;
const hintOf = (title: string) => [...document.querySelectorAll('.set-row')].find((row) => row.querySelector('.set-title')?.textContent === title)?.querySelector('.set-hint')?.textContent;
const click = (element: Element) => act(() => (element as HTMLElement).click());
async function settle() {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

describe('frame', () => {
  it('catches Escape on the window before other listeners and closes', () => {
    const t = open();
    const behind = vi.fn();
    window.addEventListener('keydown', behind, true);
    const field = document.body.appendChild(document.createElement('textarea'));
    const onField = vi.fn();
    field.addEventListener('keydown', onField);
    const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    act(() => void field.dispatchEvent(event));
    window.removeEventListener('keydown', behind, true);
    field.remove();
    expect(t.props.onClose).toHaveBeenCalledTimes(1);
    expect(behind).not.toHaveBeenCalled();
    expect(onField).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(true);
    // Other keys pass through.
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' })));
    expect(t.props.onClose).toHaveBeenCalledTimes(1);
  });

  it('closes on a press on the dimmed overlay, not inside the dialog', () => {
    const t = open();
    act(() => void q('.settings')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(t.props.onClose).not.toHaveBeenCalled();
    act(() => void q('.overlay')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(t.props.onClose).toHaveBeenCalledTimes(1);
  });

  it('opens at the asked section and switches on a click', () => {
    open({ initial: 'preview' });
    expect(q('.set-head h2')!.textContent).toBe('Preview');
    expect(q('.set-nav .on')!.textContent).toBe('Preview');
    click(button('Keybindings'));
    expect(q('.set-head h2')!.textContent).toBe('Keybindings');
    expect(document.querySelectorAll('.key-row')).toHaveLength(18);
  });
});

describe('controls', () => {
  it('flips a switch and writes only its key', () => {
    const t = open({ initial: 'editing' }, { lineWrap: true });
    const wrap = q('[role="switch"][aria-label="Wrap long lines"]')!;
    expect(wrap.getAttribute('aria-checked')).toBe('true');
    click(wrap);
    expect(t.patches).toEqual([{ lineWrap: false }]);
    expect(wrap.getAttribute('aria-checked')).toBe('false');
  });

  it('steps and clamps the font sizes', () => {
    const t = open({ initial: 'editing' }, { editorFontSize: 22 });
    click(button('More'));
    expect(t.settings().editorFontSize).toBe(22);
    click(button('Less'));
    expect(q('.step-value')!.textContent).toBe('21px');

    click(button('Preview'));
    act(() => t.props.onChange({ previewFontSize: 12.5 }));
    click(button('Less'));
    click(button('Less'));
    expect(t.settings().previewFontSize).toBe(12);
  });

  it('chooses the preview width with the pill group', () => {
    const t = open({ initial: 'preview' });
    click(button('Full'));
    expect(t.settings().previewWidth).toBe('full');
    expect(button('Full').getAttribute('aria-pressed')).toBe('true');
    expect(button('Normal').getAttribute('aria-pressed')).toBe('false');
  });
});

describe('themes', () => {
  it('marks the chosen card, picks mode and family, and shows opacity only for acrylic', () => {
    const t = open({ initial: 'themes', mode: 'light' }, { family: 'acrylic', acrylicOpacity: 70 });
    const pressed = [...document.querySelectorAll('.theme-card')].map((card) => [card.textContent, card.getAttribute('aria-pressed')]);
    expect(pressed).toEqual([
      ['Dark', 'false'],
      ['Light', 'false'],
      ['Acrylic Dark', 'false'],
      ['Acrylic Light', 'true'],
    ]);
    const slider = q<HTMLInputElement>('input[type="range"][aria-label="Acrylic opacity"]')!;
    expect(q('.slider-value')!.textContent).toBe('70%');
    click(button('Dark'));
    expect(t.props.onTheme).toHaveBeenCalledWith('dark', 'solid');
    act(() => t.props.onChange({ family: 'solid' }));
    expect(slider.isConnected).toBe(false);
    expect(hintOf('Acrylic opacity')).toBeUndefined();
  });
});

describe('sync', () => {
  const syncButton = () => button('Sync now');

  it('allows Sync now only with a remote, with Git, and not while syncing', () => {
    const t = open({ initial: 'sync' });
    expect(syncButton().disabled).toBe(true);
    expect(hintOf('Last sync')).toBe('Never');
    act(() => t.props.onChange({ syncRemote: '/srv/notes.git' }));
    expect(syncButton().disabled).toBe(false);
    click(syncButton());
    expect(t.props.onSyncNow).toHaveBeenCalledTimes(1);
    t.draw({ syncing: true });
    expect(button('Syncing…').disabled).toBe(true);
    t.draw({ syncing: false, gitOk: false });
    expect(syncButton().disabled).toBe(true);
    expect(q('.set-notice')!.textContent).toContain("Git isn't installed.");
    click(button('Get Git (git-scm.com)'));
    expect(t.props.onOpenUrl).toHaveBeenCalledWith('https://git-scm.com/downloads');
  });

  it('stores the address and branch without surrounding white space', () => {
    const t = open({ initial: 'sync' });
    const type = (label: string, text: string) => {
      const field = q<HTMLInputElement>(`input[aria-label="${label}"]`)!;
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      act(() => {
        setValue.call(field, text);
        field.dispatchEvent(new Event('input', { bubbles: true }));
      });
    };
    type('Repository URL', ' https://example.com/notes.git ');
    type('Branch', 'work\t');
    expect(t.settings()).toMatchObject({ syncRemote: 'https://example.com/notes.git', syncBranch: 'work' });
  });

  it('keeps a space typed inside the address (a folder path may hold one)', () => {
    const t = open({ initial: 'sync' });
    const field = q<HTMLInputElement>('input[aria-label="Repository URL"]')!;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    act(() => {
      setValue.call(field, '');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    // One key at a time, each appended to what the field shows, as typing does.
    for (const key of '/srv/my notes.git') {
      act(() => {
        setValue.call(field, field.value + key);
        field.dispatchEvent(new Event('input', { bubbles: true }));
      });
    }
    expect(t.settings().syncRemote).toBe('/srv/my notes.git');
    expect(field.value).toBe('/srv/my notes.git');
    // A change made elsewhere shows in the field.
    act(() => t.props.onChange({ syncRemote: 'https://example.com/other.git' }));
    expect(field.value).toBe('https://example.com/other.git');
  });

  it('shows the period stepper only for the periodic mode', () => {
    const t = open({ initial: 'sync' });
    expect(q('[aria-label="Every"]')).toBeNull();
    click(button('Every few minutes'));
    expect(t.settings().syncMode).toBe('interval');
    expect(q('[aria-label="Every"] .step-value')!.textContent).toBe('15 min');
  });
});

describe('backup', () => {
  it('shows no list box without backups, then the new backup first after Back up now', async () => {
    let listed = ['20250101-090000'];
    const listBackups = vi.fn(async () => [...listed]);
    let finish!: (name: string) => void;
    const onBackupNow = vi.fn(() => new Promise<string>((resolve) => (finish = resolve)));
    open({ initial: 'backup', listBackups, onBackupNow }, { lastBackup: 0 });
    await settle();
    expect([...document.querySelectorAll('.backup-list li')].map((li) => li.textContent)).toEqual(['20250101-090000']);
    expect(hintOf('Last backup')).toBe('Never');

    click(button('Back up now'));
    expect(hintOf('Last backup')).toBe('Backing up…');
    listed = [...listed, '20250102-100000'];
    await act(async () => finish('20250102-100000'));
    await settle();
    expect(hintOf('Last backup')).toBe('Saved 20250102-100000');
    expect([...document.querySelectorAll('.backup-list li')].map((li) => li.textContent)).toEqual(['20250102-100000', '20250101-090000']);
  });

  it('says why a backup failed, and a failed listing shows no list', async () => {
    const onBackupNow = vi.fn(async () => {
      throw 'No space left on device (os error 28)';
    });
    open({ initial: 'backup', onBackupNow, listBackups: async () => Promise.reject(new Error('gone')) });
    await settle();
    expect(q('.backup-list')).toBeNull();
    click(button('Back up now'));
    await settle();
    expect(hintOf('Last backup')).toBe('Backup failed: No space left on device (os error 28)');
  });

  it('lists afresh each time the section is entered and keeps the status while open', async () => {
    const listBackups = vi.fn(async () => ['a']);
    open({ initial: 'general', listBackups });
    expect(listBackups).not.toHaveBeenCalled();
    click(button('Backup'));
    await settle();
    click(button('Back up now'));
    await settle();
    click(button('General'));
    click(button('Backup'));
    await settle();
    expect(listBackups).toHaveBeenCalledTimes(3);
    expect(hintOf('Last backup')).toBe('Saved b');
  });
});

describe('general', () => {
  it('shows the notes folder and hands Import to the workspace', () => {
    const t = open();
    expect(hintOf('Notes folder')).toBe('/home/u/Documents/TAVLO');
    click(button('Import…'));
    expect(t.props.onImport).toHaveBeenCalledTimes(1);
    click(button('Open'));
    expect(t.props.onOpenFolder).toHaveBeenCalledTimes(1);
  });
});
