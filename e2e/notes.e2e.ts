// The note lifecycle against the real host: what the user does in the page
// must show up in the notes folder on disk.
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { editorText, expect, readNote, test } from './fixtures';

const two = (n: number) => String(n).padStart(2, '0');
const minuteStamp = (d: Date) => `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}${two(d.getHours())}${two(d.getMinutes())}`;
const today = (d = new Date()) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;

const read = readNote;

async function list(root: string, dir: string): Promise<string[]> {
  try {
    return (await readdir(path.join(root, dir))).sort();
  } catch {
    return [];
  }
}

const card = (page: Page, rel: string) => page.locator(`.note-card[data-rel="${rel}"]`);

// A fixed view of the sidebar, by its label.
const view = (page: Page, label: 'All notes' | 'Trash') => page.getByRole('complementary', { name: 'Main' }).locator('.nav-item', { hasText: label });

const devLog = (page: Page) => page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Dev log' });

async function open(page: Page, rel: string) {
  await card(page, rel).click();
  await expect(card(page, rel)).toHaveClass(/\bon\b/);
}

test.beforeEach(async ({ page }) => {
  await expect(page.locator('.note-card')).toHaveCount(5);
});

test('a new note lives in inbox under its creation minute and keeps that name when titled', async ({ page, notesRoot }) => {
  const before = minuteStamp(new Date());
  await page.getByRole('button', { name: 'New note', exact: true }).click();
  const title = page.getByTestId('title');
  await expect(title).toHaveValue('Untitled');
  await expect(title).toBeFocused();
  expect(await title.evaluate((el: HTMLInputElement) => [el.selectionStart, el.selectionEnd])).toEqual([0, 8]);
  const after = minuteStamp(new Date());

  const made = (await list(notesRoot, 'inbox')).filter((name) => /^note-\d{12}\.md$/.test(name));
  expect(made).toHaveLength(1);
  const stamp = made[0].slice(5, 17);
  expect(stamp >= before && stamp <= after, `${stamp} within ${before}..${after}`).toBe(true);

  // The whole title is selected: typing replaces it.
  await page.keyboard.type('Groceries: week 3');
  const rel = `inbox/${made[0]}`;
  await expect.poll(() => read(notesRoot, rel)).toContain('title: "Groceries: week 3"');
  await expect(page.getByTestId('save-state')).toHaveText('Saved');
  expect((await list(notesRoot, 'inbox')).filter((name) => name.startsWith('note-'))).toEqual([made[0]]);
});

test('typing is on disk after the autosave, and text typed just before switching notes is kept', async ({ page, notesRoot }) => {
  await open(page, 'inbox/welcome.md');
  const body = page.getByTestId('body');
  await body.click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('\nFirst line from the test.');
  await expect(page.getByTestId('save-state')).toHaveText('Saving…');
  await expect.poll(() => read(notesRoot, 'inbox/welcome.md')).toContain('First line from the test.');
  await expect(page.getByTestId('save-state')).toHaveText('Saved');
  const saved = (await read(notesRoot, 'inbox/welcome.md'))!;
  expect(saved).toMatch(/^---\ntitle: Welcome to TAVLO\nstatus: active\ntags: \[start\]\npinned: true\n/);
  expect(saved).not.toContain('updated: 2026-11-08T20:00:00');

  await page.keyboard.type(' Second.');
  await open(page, 'tavlo-app/plan-the-first-version.md');
  await expect(page.getByTestId('title')).toHaveValue('Plan the first version');
  await expect.poll(() => editorText(page)).toMatch(/## Concept/);
  await expect.poll(() => read(notesRoot, 'inbox/welcome.md')).toContain('First line from the test. Second.');
});

test('the dev log opened twice on one day is one file', async ({ page, notesRoot }) => {
  const rel = `dev-log/${today()}.md`;
  await devLog(page).click();
  await expect(page.getByTestId('title')).toHaveValue(`Dev log \u2014 ${today()}`);
  await expect.poll(() => editorText(page)).toBe('## Today\n\n- \n\n## Blockers\n\n- \n\n## Tomorrow\n\n- \n');
  const first = await read(notesRoot, rel);
  expect(first).toContain('tags: [log]');

  await view(page, 'All notes').click();
  await open(page, 'inbox/welcome.md');
  await devLog(page).click();
  await expect(page.getByTestId('title')).toHaveValue(`Dev log \u2014 ${today()}`);
  expect(await list(notesRoot, 'dev-log')).toEqual([`${today()}.md`]);
  expect(await read(notesRoot, rel)).toBe(first);
});

test('a note moved to another notebook takes its images along', async ({ page, notesRoot }) => {
  const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);
  await mkdir(path.join(notesRoot, 'inbox', 'assets'), { recursive: true });
  await writeFile(path.join(notesRoot, 'inbox', 'assets', 'diagram one.png'), png);
  await writeFile(path.join(notesRoot, 'inbox', 'assets', 'unrelated.png'), png);
  await writeFile(
    path.join(notesRoot, 'inbox', 'sketch.md'),
    '---\ntitle: Sketch\nstatus: active\ntags: []\npinned: false\ncreated: 2026-01-01T00:00:00\nupdated: 2026-01-01T00:00:00\n---\n\n![d](assets/diagram%20one.png)\n',
  );
  await page.reload();
  await open(page, 'inbox/sketch.md');

  // Moved through the card menu's notebook picker; the note stays open under its new rel.
  await card(page, 'inbox/sketch.md').click({ button: 'right' });
  await page.getByRole('menu').getByRole('menuitem', { name: 'Move to…' }).click();
  await page.getByRole('dialog', { name: 'Move to notebook…' }).locator('.palette-item', { hasText: 'Tavlo app' }).click();
  await expect(page.getByTestId('toast')).toHaveText('Moved 1 note to Tavlo app');
  await expect(card(page, 'tavlo-app/sketch.md')).toHaveClass(/\bon\b/);
  expect(await read(notesRoot, 'inbox/sketch.md')).toBeNull();
  expect(await read(notesRoot, 'tavlo-app/sketch.md')).toContain('![d](assets/diagram%20one.png)');
  expect(await list(notesRoot, 'tavlo-app/assets')).toEqual(['diagram one.png']);
  expect(await readFile(path.join(notesRoot, 'tavlo-app', 'assets', 'diagram one.png'))).toEqual(png);
  expect(await list(notesRoot, 'inbox/assets')).toEqual(['unrelated.png']);
});

test('trash, restore, and delete forever after a confirmation', async ({ page, notesRoot }) => {
  await open(page, 'inbox/welcome.md');
  await page.getByTestId('trash').click();
  await expect(card(page, 'inbox/welcome.md')).toHaveCount(0);
  expect(await list(notesRoot, '.trash')).toEqual(['welcome.md']);

  await view(page, 'Trash').click();
  await open(page, '.trash/welcome.md');
  await page.getByTestId('restore').click();
  await expect(page.getByTestId('trash')).toBeVisible();
  expect(await read(notesRoot, 'inbox/welcome.md')).toContain('title: Welcome to TAVLO');
  expect(await list(notesRoot, '.trash')).toEqual([]);

  await page.getByTestId('trash').click();
  await open(page, '.trash/welcome.md');
  const dialog = page.getByRole('alertdialog');
  await page.getByTestId('delete-forever').click();
  await expect(dialog).toContainText('Delete "Welcome to TAVLO" forever?');
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await expect(dialog).toHaveCount(0);
  expect(await list(notesRoot, '.trash')).toEqual(['welcome.md']);

  await page.getByTestId('delete-forever').click();
  await dialog.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByText('Trash is empty.')).toBeVisible();
  expect(await list(notesRoot, '.trash')).toEqual([]);
  expect(await read(notesRoot, 'inbox/welcome.md')).toBeNull();
});

test('emptying the trash asks with the count, then removes everything in it', async ({ page, notesRoot }) => {
  for (const rel of ['inbox/welcome.md', 'tavlo-app/plan-the-first-version.md']) {
    await open(page, rel);
    await page.getByTestId('trash').click();
    await expect(card(page, rel)).toHaveCount(0);
  }
  await view(page, 'Trash').click();
  await expect(page.locator('.note-card')).toHaveCount(2);
  await page.getByRole('button', { name: 'Empty trash' }).click();
  const dialog = page.getByRole('alertdialog');
  await expect(dialog).toContainText("Delete all 2 notes in Trash forever? This can't be undone.");
  await dialog.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByText('Trash is empty.')).toBeVisible();
  expect(await list(notesRoot, '.trash')).toEqual([]);
});

test('closing the page right after typing loses nothing', async ({ page, baseUrl, notesRoot }) => {
  await open(page, 'tavlo-app/plan-the-first-version.md');
  await page.getByTestId('body').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('\nTyped just before closing.');
  // Well inside the 600 ms autosave delay.
  await page.close();

  await expect.poll(() => read(notesRoot, 'tavlo-app/plan-the-first-version.md')).toContain('Typed just before closing.');
  const again = await page.context().newPage();
  await again.goto(baseUrl + '/');
  await again.locator('.note-card[data-rel="tavlo-app/plan-the-first-version.md"]').click();
  await expect.poll(() => editorText(again)).toMatch(/Typed just before closing\.$/);
});
