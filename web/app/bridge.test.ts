import { describe, expect, it } from 'vitest';
import { createBridge, type Bridge } from './bridge';

// The argument keys are the host's, character for character (note `toDir`).
describe('bridge client', () => {
  const cases: Array<[string, (b: Bridge) => Promise<unknown>, string, Record<string, unknown> | undefined]> = [
    ['rootPath', (b) => b.rootPath(), 'root_path', undefined],
    ['listHeads', (b) => b.listHeads(), 'list_heads', undefined],
    ['writeFile', (b) => b.writeFile('inbox/a.md', 'x'), 'write_file', { rel: 'inbox/a.md', content: 'x' }],
    ['createNote', (b) => b.createNote('inbox', 'a', 'x'), 'create_note', { dir: 'inbox', stem: 'a', content: 'x' }],
    ['createNotebook', (b) => b.createNotebook('w'), 'create_notebook', { rel: 'w' }],
    ['moveFile', (b) => b.moveFile('inbox/a.md', '.trash'), 'move_file', { rel: 'inbox/a.md', toDir: '.trash' }],
    ['deleteForever', (b) => b.deleteForever('.trash/a.md'), 'delete_forever', { rel: '.trash/a.md' }],
    ['openFolder', (b) => b.openFolder(), 'open_folder', undefined],
    ['readText', (b) => b.readText('/tmp/a.md'), 'read_text', { path: '/tmp/a.md' }],
    ['saveText', (b) => b.saveText('/tmp/a.html', 'x'), 'save_text', { path: '/tmp/a.html', content: 'x' }],
    ['backupNow', (b) => b.backupNow('20250101-000000', 10), 'backup_now', { stamp: '20250101-000000', keep: 10 }],
    ['listBackups', (b) => b.listBackups(), 'list_backups', undefined],
    ['openBackups', (b) => b.openBackups(), 'open_backups', undefined],
    ['movePath', (b) => b.movePath('a/assets/x.png', 'b/assets/x.png'), 'move_path', { from: 'a/assets/x.png', to: 'b/assets/x.png' }],
    ['trashDir', (b) => b.trashDir('work'), 'trash_dir', { rel: 'work' }],
    ['emptyTrash', (b) => b.emptyTrash(), 'empty_trash', undefined],
    ['snapshot', (b) => b.snapshot('a.md', 'x'), 'snapshot', { rel: 'a.md', content: 'x', force: false }],
    ['snapshot forced', (b) => b.snapshot('a.md', 'x', true), 'snapshot', { rel: 'a.md', content: 'x', force: true }],
    ['listHistory', (b) => b.listHistory('a.md'), 'list_history', { rel: 'a.md' }],
    ['readHistory', (b) => b.readHistory('a.md', 17), 'read_history', { rel: 'a.md', id: 17 }],
    ['gitAvailable', (b) => b.gitAvailable(), 'git_available', undefined],
    ['gitSync', (b) => b.gitSync('git@x:y.git', 'main', '2025-01-01 10:00'), 'git_sync', { remote: 'git@x:y.git', branch: 'main', stamp: '2025-01-01 10:00' }],
  ];

  it.each(cases)('%s', async (_name, call, command, args) => {
    const sent: unknown[] = [];
    const record = async <T,>(name: string, a?: Record<string, unknown>) => {
      sent.push([name, a]);
      return null as T;
    };
    const bridge = createBridge({ invoke: record, sendOnUnload: async () => null as never, saveImage: async () => '' });
    await call(bridge);
    expect(sent).toEqual([[command, args]]);
  });

  it('writes on unload through the transport that outlives the page', async () => {
    const sent: unknown[] = [];
    const bridge = createBridge({
      invoke: async () => null as never,
      sendOnUnload: async <T,>(name: string, a?: Record<string, unknown>) => (sent.push([name, a]), 5 as T),
      saveImage: async () => '',
    });
    expect(await bridge.writeFileOnUnload('a.md', 'x')).toBe(5);
    expect(sent).toEqual([['write_file', { rel: 'a.md', content: 'x' }]]);
  });
});
