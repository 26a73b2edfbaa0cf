// Git sync against the real host and a local bare repository: the sidebar's
// line starts the sync and reports it.
import { execFileSync } from 'node:child_process';
import { bareRepository, expect, storedKey, storeSettings, test } from './fixtures';

test('the sync line syncs with a bare repository and says so', async ({ page, home, baseUrl }) => {
  const remote = bareRepository(home);
  // The remote is set in the stored record the page reads at start (the settings dialog's tests type it).
  await storeSettings(page, baseUrl, home, { animations: false, autoBackup: false, syncRemote: remote });
  await page.reload();

  const line = page.locator('.sync-line');
  await expect(line).toHaveText('Not synced yet');
  await expect(line).toHaveAttribute('title', 'Sync now');
  await line.click();
  // The toast clears itself after a few seconds: it is looked for first.
  await expect(page.getByRole('status')).toHaveText('Synced', { timeout: 30_000 });
  await expect(line).toHaveText('Synced just now');
  await expect(line).toHaveClass('sync-line ok');

  const log = execFileSync('git', ['--git-dir', remote, 'log', '--format=%s', 'main'], { encoding: 'utf8' });
  expect(log).toMatch(/^TAVLO sync \d{4}-\d{2}-\d{2} \d{2}:\d{2}$/m);
  await expect.poll(async () => JSON.parse((await storedKey(home, 'settings')) ?? '{}')).toMatchObject({ lastSyncStatus: 'ok', lastSyncMessage: 'Synced' });
});
