// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { serializeNote } from '../model';
import { createController } from './controller';
import { exportingSlice, type ExportSettings } from './exporting';
import { FakeBridge } from './fakeBridge';

const text = (title: string, body: string) =>
  serializeNote({ title, status: 'active', tags: ['t'], pinned: false, created: '2025-01-01T00:00:00', updated: '2025-01-02T00:00:00', body });

function setup(answer: string | null, settings: Partial<ExportSettings> = {}) {
  const bridge = new FakeBridge({ 'work/a.md': text('A <b>', 'first\n'), 'work/b.md': text('B', 'other\n') });
  const closeExportMenu = vi.fn();
  const controller = createController({
    bridge,
    getSettings: () => ({ confirmDelete: true, devLogOnStart: false }),
    pageEvents: { attach: () => () => {} },
  });
  const app = () => controller.getState();
  const asked: unknown[] = [];
  // The dialog and the settings are the outside pieces; the rest is the controller's own.
  const slice = exportingSlice({
    get: app,
    set: (patch) => controller.setState(patch),
    bridge,
    errorText: (reason) => String(reason),
    settings: () => ({ mermaid: false, math: false, emoji: false, codeLineNumbers: false, ...settings }),
    closeExportMenu,
    chooseSavePath: async (options) => {
      asked.push(options);
      return answer;
    },
  });
  controller.setState({ exportNote: slice.exportNote, clearPrint: slice.clearPrint });
  return { bridge, app, closeExportMenu, asked };
}

async function opened(t: ReturnType<typeof setup>, rel = 'work/a.md') {
  t.app().start();
  await vi.advanceTimersByTimeAsync(0);
  await t.app().openNote(rel);
}

beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] }));
afterEach(() => vi.useRealTimers());

describe('exporting the open note', () => {
  it('writes the pending edit first, then the file, and says so', async () => {
    const t = setup('/out/a.md');
    await opened(t);
    t.app().editCurrent({ body: 'edited\n' });
    await t.app().exportNote('md');
    expect(t.closeExportMenu).toHaveBeenCalled();
    expect(t.bridge.files.get('work/a.md')).toContain('edited');
    expect(t.bridge.commands().indexOf('write_file')).toBeLessThan(t.bridge.commands().indexOf('save_text'));
    expect(t.bridge.outside.get('/out/a.md')).toBe('# A <b>\n\nedited\n');
    expect(t.app().toast).toBe('Exported as Markdown');
  });

  it('writes an HTML page and says so', async () => {
    const t = setup('/out/a.html', { codeLineNumbers: true });
    await opened(t);
    await t.app().exportNote('html');
    expect(t.asked).toEqual([{ defaultPath: 'a-b.html', filters: [{ name: 'Web page', extensions: ['html'] }] }]);
    expect(t.bridge.outside.get('/out/a.html')).toContain('<h1 class="note-title">A &lt;b&gt;</h1>');
    expect(t.app().toast).toBe('Exported as HTML');
  });

  it('ends quietly on a cancelled dialog, and reports a failed write', async () => {
    const t = setup(null);
    await opened(t);
    await t.app().exportNote('html');
    await t.app().exportNote('md');
    expect(t.bridge.commands()).not.toContain('save_text');
    expect(t.app().toast).toBe('');

    const failing = setup('/nowhere/a.md');
    await opened(failing);
    failing.bridge.failNext('save_text', 'Permission denied (os error 13)');
    await failing.app().exportNote('md');
    expect(failing.app().toast).toBe('Export failed: Permission denied (os error 13)');
  });

  it('does nothing without an open note', async () => {
    const t = setup('/out/x');
    await t.app().exportNote('pdf');
    await t.app().exportNote('md');
    expect(t.app().printContent).toBeNull();
    expect(t.asked).toEqual([]);
    expect(t.bridge.commands()).toEqual([]);
    expect(t.closeExportMenu).toHaveBeenCalled();
  });

  it('fills the print layer with the title and the note for a PDF, anew each time', async () => {
    const t = setup(null);
    await opened(t);
    await t.app().exportNote('pdf');
    const first = t.app().printContent;
    expect(first?.html).toBe('<h1 class="print-title">A &lt;b&gt;</h1><p>first</p>\n');
    await t.app().exportNote('pdf');
    expect(t.app().printContent).not.toBe(first);
    t.app().clearPrint();
    expect(t.app().printContent).toBeNull();
  });
});
