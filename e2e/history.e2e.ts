// The history dialog against the real host: the versions that saves and forced
// snapshots keep, the diff against the note now, and a restore that keeps the
// text before it.
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { editorText, expect, readNote, storeSettings, test } from './fixtures';

const NOTE = ['---', 'title: Draft', 'status: active', 'tags: []', 'pinned: false', 'created: 2025-01-01T00:00:00', 'updated: 2025-01-01T00:00:00', '---', '', 'alpha'].join('\n');

test('lists kept versions, shows the changes and restores one, keeping the text before it', async ({ page, notesRoot, baseUrl, home }) => {
  await mkdir(path.join(notesRoot, 'inbox'), { recursive: true });
  await writeFile(path.join(notesRoot, 'inbox', 'draft.md'), NOTE);
  await storeSettings(page, baseUrl, home, { animations: false, autoBackup: false });
  await page.reload();
  await page.locator('.note-card[data-rel="inbox/draft.md"]').click();
  await expect(page.getByTestId('title')).toHaveValue('Draft');

  // The first save keeps a version; the next one, within two minutes, does not.
  await page.getByTestId('body').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(' beta');
  await expect.poll(() => readNote(notesRoot, 'inbox/draft.md')).toContain('alpha beta');
  await expect(page.getByTestId('save-state')).toHaveText('Saved');

  const dialog = page.getByRole('dialog', { name: 'Note history' });
  await page.getByRole('button', { name: 'History', exact: true }).click();
  await expect(dialog.locator('.hist-item')).toHaveCount(1);
  await expect(dialog.locator('.hist-item.on')).toHaveCount(1);
  await expect(dialog.getByText('This version is the same as the note now.')).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'Restore' })).toBeDisabled();
  await page.keyboard.press('Escape');
  await expect(dialog).toHaveCount(0);

  await page.getByTestId('body').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(' gamma');
  await expect.poll(() => readNote(notesRoot, 'inbox/draft.md')).toContain('alpha beta gamma');

  // The top bar writes the edit first, then the dialog compares the kept version with the note now.
  await page.getByRole('button', { name: 'History', exact: true }).click();
  await expect(dialog.locator('.hist-item')).toHaveCount(1);
  await expect(dialog.locator('.d-del .d-text')).toHaveText(['alpha beta']);
  await expect(dialog.locator('.d-add .d-text')).toHaveText(['alpha beta gamma']);
  await expect(dialog.locator('.hist-stats')).toHaveText('+1 \u22121');
  await dialog.getByRole('button', { name: 'Full text' }).click();
  await expect(dialog.locator('.hist-full')).toHaveText('alpha beta');
  await dialog.getByRole('button', { name: 'Restore' }).click();

  await expect(dialog).toHaveCount(0);
  await expect(page.getByRole('status')).toHaveText('Version restored. The text before it is kept in History.');
  await expect.poll(() => editorText(page)).toBe('alpha beta');
  await expect.poll(() => readNote(notesRoot, 'inbox/draft.md')).toMatch(/\nalpha beta$/);

  // The forced snapshot kept the text from before the restore as the newest version.
  await page.getByRole('button', { name: 'History', exact: true }).click();
  await expect(dialog.locator('.hist-item')).toHaveCount(2);
  await expect(dialog.locator('.d-del .d-text')).toHaveText(['alpha beta gamma']);
  await expect(dialog.locator('.d-add .d-text')).toHaveText(['alpha beta']);
  await dialog.getByRole('button', { name: 'Close history' }).click();
  await expect(dialog).toHaveCount(0);

  // Typing after a restore continues the restored text, not the one it replaced.
  await page.getByTestId('body').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(' delta');
  await expect.poll(() => readNote(notesRoot, 'inbox/draft.md')).toMatch(/\nalpha beta delta$/);
});
