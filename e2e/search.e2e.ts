// The search and command palette against the real host: Arabic folding,
// the index following edits, keys, and commands run from the palette.
import { mkdir, readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';

function note(title: string, body: string, updated = '2026-01-01T00:00:00'): string {
  return ['---', `title: ${title}`, 'status: active', 'tags: []', 'pinned: false', 'created: 2026-01-01T00:00:00', `updated: ${updated}`, '---', '', body, ''].join('\n');
}

async function put(root: string, rel: string, content: string) {
  await mkdir(path.dirname(path.join(root, rel)), { recursive: true });
  await writeFile(path.join(root, rel), content);
}

const palette = (page: Page) => page.getByRole('dialog', { name: 'Search and commands' });
const field = (page: Page) => palette(page).getByRole('textbox', { name: 'Search notes or type a command' });
const rows = (page: Page) => palette(page).locator('.palette-item .p-title');

async function openPalette(page: Page) {
  await page.keyboard.press('Control+k');
  await expect(field(page)).toBeFocused();
}

test.describe('search', () => {
  test.beforeEach(async ({ page, notesRoot }) => {
    await put(notesRoot, 'work/admin.md', note('ملاحظة الإدارة', 'عن إدارة المكتبة الجديدة', '2099-02-01T00:00:00'));
    await put(notesRoot, 'inbox/kitchen.md', note('Kitchen plans', 'a well-known recipe.card', '2099-01-01T00:00:00'));
    await put(notesRoot, '.trash/gone.md', note('Trashed kitchen', 'kitchen'));
    await page.reload();
    await expect(page.locator('.note-card').first()).toBeVisible();
  });

  test('an Arabic query finds the note written with other alef forms and teh marbuta, and opens it', async ({ page }) => {
    await openPalette(page);
    await field(page).fill('اداره المكتبه');
    await expect(palette(page).locator('.palette-section').first()).toHaveText('NOTES');
    await expect(rows(page).first()).toHaveText('ملاحظة الإدارة');
    await page.keyboard.press('Enter');
    await expect(palette(page)).toBeHidden();
    await expect(page.locator('.title-input')).toHaveValue('ملاحظة الإدارة');
  });

  test('hits skip the trash; parts of dotted words match; nothing matching shows "No results"', async ({ page }) => {
    await openPalette(page);
    await field(page).fill('kitchen');
    await expect(rows(page)).toHaveText(['Kitchen plans']);
    await field(page).fill('card');
    await expect(rows(page)).toHaveText(['Kitchen plans']);
    await field(page).fill('zzzqqq');
    await expect(palette(page).locator('.empty')).toHaveText('No results');
  });

  test('the index follows an edit of the open note', async ({ page }) => {
    await page.locator('.note-card', { hasText: 'Kitchen plans' }).click();
    await page.locator('.cm-content').click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' quixotic');
    await openPalette(page);
    await field(page).fill('quixotic');
    await expect(rows(page)).toHaveText(['Kitchen plans']);
  });

  test('keys: Ctrl+K and Escape close, arrows move the highlight, the sidebar button opens', async ({ page }) => {
    await openPalette(page);
    await expect(palette(page).locator('.palette-section')).toHaveText(['RECENT', 'COMMANDS']);
    await expect(palette(page).locator('.palette-item.on .p-title')).toHaveText('ملاحظة الإدارة');
    await page.keyboard.press('ArrowDown');
    await expect(palette(page).locator('.palette-item.on .p-title')).toHaveText('Kitchen plans');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await expect(palette(page).locator('.palette-item.on .p-title')).toHaveText('ملاحظة الإدارة');
    await page.keyboard.press('Control+k');
    await expect(palette(page)).toBeHidden();
    await page.locator('.search-btn').click();
    await expect(field(page)).toBeFocused();
    await page.keyboard.press('Escape');
    await expect(palette(page)).toBeHidden();
    await page.locator('.search-btn').click();
    await page.mouse.click(5, 400);
    await expect(palette(page)).toBeHidden();
  });

  test('commands run from the palette', async ({ page, notesRoot }) => {
    await openPalette(page);
    await field(page).fill('new note');
    // Notes that mention it come first; the command is in its own section.
    await palette(page).getByRole('option', { name: 'New note Ctrl N' }).click();
    await expect(page.locator('.title-input')).toHaveValue('Untitled');
    await expect(page.locator('.title-input')).toBeFocused(); // the new note's title takes the focus a moment later
    await expect.poll(async () => (await readdir(path.join(notesRoot, 'inbox'))).filter((n) => n.startsWith('note-')).length).toBe(1);

    await openPalette(page);
    const dark = (await page.locator('html').getAttribute('data-theme')) === 'dark';
    await field(page).fill('switch to');
    await palette(page).locator('.palette-item', { hasText: dark ? 'Switch to light mode' : 'Switch to dark mode' }).click();
    await expect(page.locator('html')).toHaveAttribute('data-theme', dark ? 'light' : 'dark');

    await openPalette(page);
    const before = await page.locator('.panes .pane').count();
    await field(page).fill('switch write');
    await palette(page).getByRole('option', { name: /Switch Write \/ Split \/ Read/ }).click();
    await expect(palette(page)).toBeHidden();
    // The mode moved on: another set of panes is shown.
    await expect.poll(() => page.locator('.panes .pane').count()).not.toBe(before);
  });
});

test('the index saved by one run answers the next; a note changed or removed while closed is answered as it is now', async ({ page, context, home, notesRoot, baseUrl }) => {
  const long = (word: string) => note('Long one', Array.from({ length: 60 }, (_, i) => `Line ${i} of a note longer than its head.`).join('\n') + `\n${word} at the end`);
  await put(notesRoot, 'inbox/long.md', long('firstword'));
  await put(notesRoot, 'inbox/short.md', note('Short one', 'shortword'));
  await put(notesRoot, 'inbox/going.md', note('Going', 'goneword'));
  await page.reload();
  const saved = path.join(home, '.local', 'share', 'io.tavlo.Tavlo', 'search-index.json');
  await expect.poll(() => readdir(path.dirname(saved)).catch(() => []), { timeout: 20_000 }).toContain('search-index.json');

  // Closed, then changed outside: one note rewritten, one removed.
  await page.goto('about:blank');
  await put(notesRoot, 'inbox/long.md', long('secondword'));
  await rm(path.join(notesRoot, 'inbox/going.md'));
  const requests: string[] = [];
  context.on('request', (request) => requests.push(new URL(request.url()).pathname));
  await page.goto(baseUrl);
  await expect(page.locator('.note-card').first()).toBeVisible();

  const answers = async (query: string) => {
    await openPalette(page);
    await field(page).fill(query);
    await page.waitForTimeout(200);
    const found = await rows(page).allTextContents();
    await page.keyboard.press('Escape');
    return found;
  };
  await expect.poll(() => answers('secondword')).toEqual(['Long one']);
  expect(await answers('firstword')).toEqual([]);
  expect(await answers('goneword')).toEqual([]);
  expect(await answers('shortword')).toEqual(['Short one']);
  // It started from the saved index, and read the changed note alone, not the whole library.
  expect(requests).toContain('/ipc/read_search_index');
  expect(requests).not.toContain('/ipc/list_all');
});
