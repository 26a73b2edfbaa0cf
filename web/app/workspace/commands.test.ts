import { describe, expect, it, vi } from 'vitest';
import { parseNote } from '../../model';
import type { App } from '../controller';
import { paletteCommands, type CommandContext, type OptionalOperations } from './commands';

const note = (rel: string, title = 'T') => parseNote(rel, `---\ntitle: ${title}\n---\nbody`, 0);

function context(app: Partial<App & OptionalOperations>, theme: 'light' | 'dark' = 'dark'): CommandContext {
  const base = { current: null, selectedNotebook: null, notes: [], ...app } as unknown as App;
  return { app: base, theme, cycleMode() {}, toggleTheme() {}, pickNotebookFor() {}, startSelecting() {}, later: (run) => run() };
}
const ids = (c: CommandContext) => paletteCommands(c).map((command) => command.id);

describe('paletteCommands', () => {
  it.each([
    ['nothing open', {}, ['new', 'devlog', 'mode', 'theme', 'notebook', 'folder', 'select']],
    ['a notebook selected', { selectedNotebook: 'work/side-projects' }, ['new', 'devlog', 'mode', 'theme', 'notebook', 'sub-notebook', 'folder', 'select']],
    ['a note open', { current: note('inbox/a.md') }, ['new', 'devlog', 'mode', 'theme', 'notebook', 'folder', 'move', 'find', 'select']],
    ['a trashed note open', { current: note('.trash/a.md') }, ['new', 'devlog', 'mode', 'theme', 'notebook', 'folder', 'select']],
    [
      'every later feature offered',
      { current: note('inbox/a.md'), openSettings() {}, openHistory() {}, exportNote() {}, importFiles() {}, syncNow() {}, runBackup: async () => 'b' },
      ['new', 'devlog', 'mode', 'theme', 'notebook', 'folder', 'settings', 'themes', 'exp-html', 'exp-md', 'exp-pdf', 'move', 'history', 'find', 'select', 'sync', 'import', 'backup'],
    ],
    ['templates, in list order', { notes: [note('inbox/x.md'), note('templates/b.md'), note('templates/sub/c.md'), note('templates/a.md')] }, ['new', 'devlog', 'mode', 'theme', 'notebook', 'folder', 'select', 'tpl-templates/b.md', 'tpl-templates/a.md']],
  ] as const)('%s', (_name, app, expected) => {
    expect(ids(context(app as Partial<App>))).toEqual(expected);
  });

  it('labels follow the state', () => {
    const labels = (c: CommandContext) => Object.fromEntries(paletteCommands(c).map((command) => [command.id, command.label]));
    expect(labels(context({ selectedNotebook: 'work/side-projects' }, 'dark'))).toMatchObject({ theme: 'Switch to light mode', 'sub-notebook': 'New sub-notebook in Side projects' });
    expect(labels(context({ notes: [note('templates/m.md', 'Meeting')] }, 'light'))).toMatchObject({ theme: 'Switch to dark mode', 'tpl-templates/m.md': 'New note from template: Meeting' });
  });

  it('runs the operations', async () => {
    const newFromTemplate = vi.fn(async () => {});
    const showToast = vi.fn();
    const find = vi.fn();
    const later = vi.fn((run: () => void) => run());
    const c = {
      ...context({
        current: note('inbox/a.md'),
        notes: [note('templates/m.md')],
        newFromTemplate,
        showToast,
        editor: { focus() {}, find },
        runBackup: async () => 'TAVLO-2024',
      } as never),
      later,
    };
    const run = (id: string) => paletteCommands(c).find((command) => command.id === id)!.run();
    run('tpl-templates/m.md');
    run('find');
    run('backup');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(newFromTemplate).toHaveBeenCalledWith('templates/m.md');
    expect(later).toHaveBeenCalledWith(expect.any(Function), 30);
    expect(find).toHaveBeenCalled();
    expect(showToast).toHaveBeenCalledWith('Backup saved: TAVLO-2024');
  });
});
