// The settings dialog against the real host: Git sync with a local bare
// repository, backups, settings that apply at once and outlive a reload, and
// Escape closing the dialog alone.
import { execFileSync } from 'node:child_process';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { bareRepository, expect, storedKey, storeSettings, test } from './fixtures';

const dialog = (page: Page) => page.getByRole('dialog', { name: 'Settings' });
const section = (page: Page, name: string) => dialog(page).getByRole('navigation', { name: 'Sections' }).getByRole('button', { name, exact: true });
const hint = (page: Page, title: string) => dialog(page).locator('.set-row').filter({ has: page.locator('.set-title', { hasText: title }) }).locator('.set-hint');
const rootVar = (page: Page, name: string) => page.evaluate((n) => document.documentElement.style.getPropertyValue(n), name);
const rootData = (page: Page) => page.evaluate(() => ({ theme: document.documentElement.dataset.theme, acrylic: document.documentElement.dataset.acrylic }));
const storedSettings = async (home: string) => JSON.parse((await storedKey(home, 'settings')) ?? '{}');

/** Settings that keep the launch screen and the start-up backup out of the way, then a fresh page. */
async function quietStart(page: Page, baseUrl: string, home: string) {
  await storeSettings(page, baseUrl, home, { animations: false, autoBackup: false });
  await page.reload();
  await expect(page.locator('.note-card').first()).toBeVisible();
}

async function openSettings(page: Page, at: string) {
  await page.keyboard.press('Control+Comma');
  await expect(dialog(page)).toBeVisible();
  await section(page, at).click();
  await expect(dialog(page).getByRole('heading', { level: 2 })).toHaveText(at);
}

function git(cwd: string, ...args: string[]): string {
  return execFileSync('git', ['-c', 'user.name=Other', '-c', 'user.email=other@example.com', ...args], { cwd, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

test('a sync from the dialog reaches the bare repository; a note changed in both places reports the conflict', async ({ page, baseUrl, home, notesRoot }) => {
  const remote = bareRepository(home);
  await writeFile(path.join(notesRoot, 'inbox', 'shared.md'), '# Shared\n\nfirst\n');
  await quietStart(page, baseUrl, home);
  await expect(page.locator('.sync-line')).toHaveCount(0);

  await openSettings(page, 'Sync');
  const syncNow = dialog(page).getByRole('button', { name: 'Sync now' });
  await expect(syncNow).toBeDisabled();
  await expect(hint(page, 'Last sync')).toHaveText('Never');
  await dialog(page).getByRole('textbox', { name: 'Repository URL' }).fill(remote + '  ');
  await expect.poll(async () => (await storedSettings(home)).syncRemote).toBe(remote);
  await syncNow.click();

  await expect(page.getByRole('status')).toHaveText('Synced', { timeout: 30_000 });
  const line = page.locator('.sync-line');
  await expect(line).toHaveText('Synced just now');
  await expect(line).toHaveClass('sync-line ok');
  await expect(hint(page, 'Last sync')).toHaveText(/ · Synced$/);
  expect(git(home, '--git-dir', remote, 'ls-tree', '-r', '--name-only', 'main')).toContain('inbox/shared.md');

  // Another computer changes the note and sends it; this one changes it too.
  const other = path.join(home, 'other');
  git(home, 'clone', '-q', remote, other);
  await writeFile(path.join(other, 'inbox', 'shared.md'), '# Shared\n\ntheirs\n');
  git(other, 'commit', '-q', '-am', 'theirs');
  git(other, 'push', '-q', 'origin', 'main');
  await writeFile(path.join(notesRoot, 'inbox', 'shared.md'), '# Shared\n\nmine\n');

  await expect(syncNow).toBeEnabled();
  await syncNow.click();
  const message = '1 note changed in two places. Both versions are kept: the other one is saved as "(conflict)".';
  await expect(page.getByRole('status')).toHaveText(message, { timeout: 30_000 });
  await expect(line).toHaveText('Synced, with conflicts');
  await expect(line).toHaveClass('sync-line conflict');
  await expect(hint(page, 'Last sync')).toHaveText(new RegExp(` · ${message.replace(/[.()]/g, '\\$&')}$`));
  expect(await readFile(path.join(notesRoot, 'inbox', 'shared.md'), 'utf8')).toContain('mine');
  expect(await readFile(path.join(notesRoot, 'inbox', 'shared (conflict).md'), 'utf8')).toContain('theirs');
});

test('Back up now lists the new backup first', async ({ page, home }) => {
  // The default settings take a backup at start; the next one needs a later stamp (seconds).
  await expect.poll(async () => (await storedSettings(home)).lastBackup ?? 0, { timeout: 15_000 }).toBeGreaterThan(0);
  const first = (await storedSettings(home)).lastBackup as number;
  await expect(page.locator('.splash')).toHaveCount(0);
  await page.waitForTimeout(Math.max(0, Math.floor(first / 1000) * 1000 + 1000 - Date.now()));

  await openSettings(page, 'Backup');
  const list = dialog(page).getByRole('list', { name: 'Backups' }).getByRole('listitem');
  await expect(list).toHaveCount(1);
  const older = await list.first().textContent();

  await dialog(page).getByRole('button', { name: 'Back up now' }).click();
  await expect(hint(page, 'Last backup')).toHaveText(/^Saved \S+$/);
  const name = (await hint(page, 'Last backup').textContent())!.replace('Saved ', '');
  await expect(list).toHaveText([name, older!]);
  expect((await storedSettings(home)).lastBackup).toBeGreaterThan(first);
});

test('a changed theme and font size apply at once and outlive a reload', async ({ page, baseUrl, home }) => {
  await quietStart(page, baseUrl, home);
  await openSettings(page, 'Themes');
  await dialog(page).getByRole('button', { name: 'Light', exact: true }).click();
  expect(await rootData(page)).toEqual({ theme: 'light', acrylic: 'false' });
  await expect(dialog(page).getByRole('slider', { name: 'Acrylic opacity' })).toHaveCount(0);

  await dialog(page).getByRole('button', { name: 'Acrylic Dark', exact: true }).click();
  expect(await rootData(page)).toEqual({ theme: 'dark', acrylic: 'true' });
  await expect(dialog(page).getByRole('button', { name: 'Acrylic Dark', exact: true })).toHaveAttribute('aria-pressed', 'true');
  await dialog(page).getByRole('slider', { name: 'Acrylic opacity' }).fill('40');
  expect(await rootVar(page, '--acrylic-alpha')).toBe('0.4');

  await section(page, 'Editing').click();
  await dialog(page).getByRole('button', { name: 'More' }).click();
  await dialog(page).getByRole('button', { name: 'More' }).click();
  await expect(dialog(page).locator('.step-value')).toHaveText('16px');
  expect(await rootVar(page, '--editor-font')).toBe('16px');
  // Line numbers and wrapping reach the open note's editor at once, either way.
  const editor = page.locator('.cm-editor');
  await expect(editor.locator('.cm-lineNumbers')).toHaveCount(1);
  await expect(editor.locator('.cm-content')).toHaveClass(/cm-lineWrapping/);
  await dialog(page).getByRole('switch', { name: 'Line numbers' }).click();
  await dialog(page).getByRole('switch', { name: 'Wrap long lines' }).click();
  await expect(editor.locator('.cm-lineNumbers')).toHaveCount(0);
  await expect(editor.locator('.cm-content')).not.toHaveClass(/cm-lineWrapping/);
  await dialog(page).getByRole('switch', { name: 'Line numbers' }).click();
  await expect(editor.locator('.cm-lineNumbers')).toHaveCount(1);
  await dialog(page).getByRole('switch', { name: 'Line numbers' }).click();

  await page.reload();
  await expect(page.locator('.note-card').first()).toBeVisible();
  expect(await rootData(page)).toEqual({ theme: 'dark', acrylic: 'true' });
  expect(await rootVar(page, '--editor-font')).toBe('16px');
  expect(await rootVar(page, '--acrylic-alpha')).toBe('0.4');
  await openSettings(page, 'Editing');
  await expect(dialog(page).locator('.step-value')).toHaveText('16px');
});

test('Escape closes the dialog and reaches nothing behind it', async ({ page, baseUrl, home }) => {
  await quietStart(page, baseUrl, home);
  await page.locator('.note-card').first().click();
  await page.getByRole('textbox', { name: 'Note text' }).click();
  await page.keyboard.press('Control+f');
  const find = page.locator('.cm-panel.cm-search');
  await expect(find).toBeVisible();

  // The gear opens it; Escape closes it and the editor's find panel stays, even
  // with the keyboard focus put back in the panel's field behind the dialog.
  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  await expect(dialog(page)).toBeVisible();
  await expect(dialog(page).getByRole('heading', { level: 2 })).toHaveText('General');
  await find.locator('input[name="search"]').focus();
  await page.keyboard.press('Escape');
  await expect(dialog(page)).toHaveCount(0);
  await expect(find).toBeVisible();

  // From the palette, at Themes; Escape again closes the dialog only.
  await page.keyboard.press('Control+k');
  const palette = page.getByRole('dialog', { name: 'Search and commands' });
  await palette.getByRole('textbox', { name: 'Search notes or type a command' }).fill('Change theme');
  await palette.getByRole('option', { name: /Change theme/ }).click();
  await expect(palette).toHaveCount(0);
  await expect(dialog(page).getByRole('heading', { level: 2 })).toHaveText('Themes');
  await page.keyboard.press('Escape');
  await expect(dialog(page)).toHaveCount(0);
  await expect(find).toBeVisible();
});
