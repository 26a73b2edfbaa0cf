// The sidebar against the real host: views and counts, the notebook tree and
// its operations on disk, drag and drop, and the status and tag filters.
import { mkdir, readdir, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import type { Locator, Page } from '@playwright/test';
import { expect, storedKey, test } from './fixtures';

const two = (n: number) => String(n).padStart(2, '0');
const today = (d = new Date()) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;

function note(title: string, fields: { tags?: string[]; status?: string; pinned?: boolean } = {}): string {
  return [
    '---',
    `title: ${title}`,
    `status: ${fields.status ?? 'active'}`,
    `tags: [${(fields.tags ?? []).join(', ')}]`,
    `pinned: ${fields.pinned ?? false}`,
    'created: 2026-01-01T00:00:00',
    'updated: 2026-01-01T00:00:00',
    '---',
    '',
    `${title} body`,
    '',
  ].join('\n');
}

async function put(root: string, rel: string, content: string) {
  await mkdir(path.dirname(path.join(root, rel)), { recursive: true });
  await writeFile(path.join(root, rel), content);
}

async function isDir(root: string, rel: string): Promise<boolean> {
  try {
    return (await stat(path.join(root, rel))).isDirectory();
  } catch {
    return false;
  }
}

async function list(root: string, dir: string): Promise<string[]> {
  try {
    return (await readdir(path.join(root, dir))).sort();
  } catch {
    return [];
  }
}

const side = (page: Page) => page.locator('aside.sidebar');
const entry = (page: Page, label: string) =>
  side(page).locator('.nav-item', { has: page.locator('.nav-label').getByText(label, { exact: true }) });
const row = (page: Page, rel: string) => side(page).locator(`.tree-row[data-rel="${rel}"]`);
const rowEntry = (page: Page, rel: string) => row(page, rel).locator('.nav-item');
const nameField = (page: Page) => side(page).getByRole('textbox', { name: 'Notebook name' });
const cards = (page: Page) => page.locator('.note-card');
const crumb = (page: Page) => page.locator('.crumb');
const toast = (page: Page) => page.getByRole('status').filter({ hasText: /\S/ });

/** [label, count or null] of every entry in a part of the sidebar. */
const entries = (scope: Locator) =>
  scope.locator('.nav-item').evaluateAll((items) =>
    items.map((item) => [item.querySelector('.nav-label')?.textContent ?? '', item.querySelector('.nav-count')?.textContent ?? null]),
  );
const section = (page: Page, name: string) => side(page).getByRole('region', { name, exact: true });

async function menu(page: Page, rel: string, item: string) {
  await rowEntry(page, rel).click({ button: 'right' });
  await page.getByRole('menuitem', { name: item }).click();
}

/** The sliding highlight lies exactly on `item`. */
async function highlightOn(page: Page, item: Locator) {
  await expect(item).toHaveClass(/\bind-target\b/);
  await expect
    .poll(async () => {
      const [a, b] = [await item.boundingBox(), await page.locator('.side-ind').boundingBox()];
      return !!a && !!b && Math.abs(a.x - b.x) < 1 && Math.abs(a.y - b.y) < 1 && Math.abs(a.width - b.width) < 1 && Math.abs(a.height - b.height) < 1;
    })
    .toBe(true);
}

test.beforeEach(async ({ page, notesRoot }) => {
  await put(notesRoot, 'work/q/deep.md', note('Deep', { tags: ['git', 'later'], status: 'on-hold' }));
  await put(notesRoot, '.trash/old.md', note('Old', { tags: ['gone'] }));
  await page.reload();
  await expect(cards(page)).toHaveCount(6);
});

test('fixed views count their notes and choose what the list shows', async ({ page }) => {
  await expect.poll(() => entries(side(page).getByRole('navigation', { name: 'Views' }))).toEqual([
    ['All notes', '6'],
    ['Pinned', '1'],
    ['Dev log', null],
    ['Snippets', '1'],
    ['Templates', '2'],
  ]);
  expect(await entries(side(page).locator('.side-foot'))).toEqual([['Trash', '1']]);
  // Only real notebooks are in the tree, each counting what lies below it.
  expect(await entries(section(page, 'Notebooks'))).toEqual([
    ['Inbox', '1'],
    ['Tavlo app', '1'],
    ['Work', '1'],
    ['Q', '1'],
  ]);
  await highlightOn(page, entry(page, 'All notes'));

  for (const [label, shown] of [
    ['Pinned', 1],
    ['Templates', 2],
    ['Snippets', 1],
  ] as const) {
    await entry(page, label).click();
    await expect(entry(page, label)).toHaveClass(/\bon\b/);
    await expect(page.locator('.list-title')).toHaveText(label);
    await expect(cards(page)).toHaveCount(shown);
    await highlightOn(page, entry(page, label));
  }
  await expect(entry(page, 'All notes')).not.toHaveClass(/\bon\b/);

  await rowEntry(page, 'work').click();
  await expect(rowEntry(page, 'work')).toHaveClass(/\bon\b/);
  await expect(cards(page)).toHaveText([/Deep/]);
  await highlightOn(page, rowEntry(page, 'work'));

  await entry(page, 'Dev log').click();
  await expect(crumb(page)).toHaveText(`dev-log/${today()}.md`);
  await expect(entry(page, 'Dev log')).toHaveClass(/\bon\b/);
  await expect(rowEntry(page, 'work')).not.toHaveClass(/\bon\b/);

  // The trash entry sits in the foot: it has its own highlight, the sliding one hides.
  await entry(page, 'Trash').click();
  await expect(entry(page, 'Trash')).toHaveClass(/\bon\b/);
  await expect(cards(page)).toHaveText([/Old/]);
  await expect(page.locator('.side-ind')).toHaveCSS('opacity', '0');
});

test('status and tag filters narrow the list, toggle off, and leave the trash', async ({ page }) => {
  expect(await entries(section(page, 'Status'))).toEqual([
    ['Active', '4'],
    ['On hold', '1'],
    ['Done', '1'],
    ['Dropped', null],
  ]);
  // Most used first; trashed notes' tags are not offered.
  const tags = await entries(section(page, 'Tags'));
  expect(tags[0]).toEqual(['git', '2']);
  expect(tags.map(([tag]) => tag).sort()).toEqual(['adr', 'bug', 'git', 'later', 'mvp', 'start', 'wrapkit']);

  await entry(page, 'On hold').click();
  await expect(cards(page)).toHaveText([/Deep/]);
  await highlightOn(page, entry(page, 'On hold'));
  await entry(page, 'git').click();
  await expect(entry(page, 'git')).toHaveClass(/\bon\b/);
  await expect(cards(page)).toHaveText([/Deep/]);
  // Choosing the status again drops it; the tag stays.
  await entry(page, 'On hold').click();
  await expect(entry(page, 'On hold')).not.toHaveClass(/\bon\b/);
  await expect(cards(page)).toHaveCount(2);
  await entry(page, 'git').click();
  await expect(cards(page)).toHaveCount(6);

  // A notebook stays chosen under a tag filter.
  await rowEntry(page, 'inbox').click();
  await entry(page, 'start').click();
  await expect(rowEntry(page, 'inbox')).toHaveClass(/\bon\b/);
  await expect(cards(page)).toHaveText([/Welcome to TAVLO/]);

  await entry(page, 'Trash').click();
  await entry(page, 'Done').click();
  await expect(entry(page, 'Trash')).not.toHaveClass(/\bon\b/);
  await expect(cards(page)).toHaveText([/Undo the last commit/]);
});

test('notebooks are created, renamed and trashed, and the open note follows', async ({ page, notesRoot }) => {
  await side(page).getByRole('button', { name: 'New notebook' }).click();
  await expect(nameField(page)).toBeFocused();
  await page.keyboard.type('..\\Work: 2024');
  await page.keyboard.press('Enter');
  await expect(rowEntry(page, '-Work- 2024')).toHaveClass(/\bon\b/);
  expect(await isDir(notesRoot, '-Work- 2024')).toBe(true);

  // Escape, and leaving an empty field, create nothing.
  await side(page).getByRole('button', { name: 'New notebook' }).click();
  await page.keyboard.type('Never');
  await page.keyboard.press('Escape');
  await side(page).getByRole('button', { name: 'New notebook' }).click();
  await entry(page, 'All notes').click();
  await expect(nameField(page)).toHaveCount(0);
  expect(await isDir(notesRoot, 'Never')).toBe(false);

  await menu(page, '-Work- 2024', 'New sub-notebook');
  await page.keyboard.type('Plans');
  await page.keyboard.press('Enter');
  await expect(row(page, '-Work- 2024/Plans')).toBeVisible();
  await expect(row(page, '-Work- 2024').locator('.tree-chev')).toHaveClass(/\bopen\b/);

  await menu(page, '-Work- 2024/Plans', 'New note here');
  await expect(page.locator('.title-input')).toBeFocused();
  const made = await list(notesRoot, '-Work- 2024/Plans');
  expect(made).toHaveLength(1);
  await expect(crumb(page)).toHaveText(`-Work- 2024/Plans/${made[0]}`);
  await page.keyboard.type('Kept while renamed');

  // Rename the parent while the note inside is open: the name field starts with
  // the current name selected, so typing replaces it.
  await menu(page, '-Work- 2024', 'Rename');
  await expect(nameField(page)).toHaveValue('-Work- 2024');
  await page.keyboard.type('Projects');
  await page.keyboard.press('Enter');
  await expect(crumb(page)).toHaveText(`Projects/Plans/${made[0]}`);
  await expect(page.locator('.title-input')).toHaveValue('Kept while renamed');
  expect(await isDir(notesRoot, '-Work- 2024')).toBe(false);
  await expect.poll(() => list(notesRoot, 'Projects/Plans')).toEqual(made);

  // Renaming onto an existing notebook is refused with the host's words.
  await menu(page, 'Projects', 'Rename');
  await page.keyboard.type('inbox');
  await page.keyboard.press('Enter');
  await expect(toast(page)).toHaveText('"inbox" already exists');
  expect(await isDir(notesRoot, 'Projects')).toBe(true);

  await rowEntry(page, 'Projects').click();
  await menu(page, 'Projects', 'Delete notebook…');
  const dialog = page.getByRole('alertdialog');
  await expect(dialog).toContainText('Move the notebook "Projects" and its 1 note to Trash?');
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  expect(await isDir(notesRoot, 'Projects')).toBe(true);

  await menu(page, 'Projects', 'Delete notebook…');
  await dialog.getByRole('button', { name: 'OK' }).click();
  await expect(row(page, 'Projects')).toHaveCount(0);
  await expect(crumb(page)).toHaveCount(0);
  await expect(entry(page, 'All notes')).toHaveClass(/\bon\b/);
  expect(await list(notesRoot, '.trash/Projects/Plans')).toEqual(made);
  await expect(entry(page, 'Trash').locator('.nav-count')).toHaveText('2');

  await side(page).getByRole('button', { name: 'New notebook' }).click();
  await page.keyboard.type('Empty');
  await page.keyboard.press('Enter');
  await menu(page, 'Empty', 'Delete notebook…');
  await expect(dialog).toContainText('Delete the empty notebook "Empty"?');
  await dialog.getByRole('button', { name: 'OK' }).click();
  await expect(row(page, 'Empty')).toHaveCount(0);
  expect(await isDir(notesRoot, '.trash/Empty')).toBe(true);
});

test('an Arabic notebook name is drawn with the Arabic font class', async ({ page, notesRoot }) => {
  await side(page).getByRole('button', { name: 'New notebook' }).click();
  await page.keyboard.type('مشاريع');
  await page.keyboard.press('Enter');
  await expect(rowEntry(page, 'مشاريع')).toHaveClass(/\bar\b/);
  await expect(rowEntry(page, 'inbox')).not.toHaveClass(/\bar\b/);
  expect(await isDir(notesRoot, 'مشاريع')).toBe(true);
});

test('dragging moves notes and notebooks; the open note follows its notebook', async ({ page, notesRoot }) => {
  const plan = 'tavlo-app/plan-the-first-version.md';
  await page.locator(`.note-card[data-rel="${plan}"]`).click();
  await expect(crumb(page)).toHaveText(plan);

  await row(page, 'tavlo-app').dragTo(row(page, 'inbox'));
  await expect(toast(page)).toHaveText('Moved Tavlo app into Inbox');
  await expect(crumb(page)).toHaveText(`inbox/${plan}`);
  expect(await list(notesRoot, 'inbox/tavlo-app')).toEqual(['plan-the-first-version.md']);
  await expect(row(page, 'inbox/tavlo-app')).toBeVisible();

  // Into its own child, or onto its parent: nothing is even asked of the host.
  await expect(toast(page)).toHaveCount(0);
  await row(page, 'work').dragTo(row(page, 'work/q'));
  await row(page, 'work/q').dragTo(row(page, 'work'));
  await expect(side(page).locator('.tree-row.drop')).toHaveCount(0);
  await page.waitForTimeout(300);
  // Counted once, not awaited: a refusal would show in the toast for a while.
  expect(await toast(page).count()).toBe(0);
  await expect(row(page, 'work/q')).toBeVisible();
  expect(await isDir(notesRoot, 'work/q')).toBe(true);

  // The empty part of the tree is the top level.
  const tree = section(page, 'Notebooks').locator('.tree');
  const box = (await tree.boundingBox())!;
  await row(page, 'inbox/tavlo-app').dragTo(tree, { targetPosition: { x: box.width / 2, y: box.height - 3 } });
  await expect(toast(page)).toHaveText('Moved Tavlo app to the top level');
  await expect(crumb(page)).toHaveText(plan);
  expect(await isDir(notesRoot, 'tavlo-app')).toBe(true);

  // A note card dropped on a notebook moves the note there.
  await page.locator('.note-card[data-rel="inbox/welcome.md"]').dragTo(row(page, 'work/q'));
  await expect(toast(page)).toHaveText('Moved 1 note to Q');
  expect(await list(notesRoot, 'work/q')).toEqual(['deep.md', 'welcome.md']);
  await expect(rowEntry(page, 'work/q').locator('.nav-count')).toHaveText('2');
});

test('collapsed notebooks stay collapsed after a reload', async ({ page, notesRoot, home }) => {
  await mkdir(path.join(notesRoot, 'work', 'a-sibling'));
  await page.reload();
  await expect(row(page, 'work/a-sibling')).toBeVisible();
  // Without children there is nothing to collapse.
  await expect(row(page, 'inbox').locator('.tree-chev')).toHaveClass(/\bnone\b/);

  await row(page, 'work').getByRole('button', { name: 'Collapse' }).click();
  await expect(row(page, 'work/q')).toHaveCount(0);
  await page.reload();
  await expect(row(page, 'work')).toBeVisible();
  await expect(row(page, 'work/q')).toHaveCount(0);
  await expect.poll(() => storedKey(home, 'collapsed-notebooks')).toBe('["work"]');

  // A new sub-notebook is named below its collapsed parent; the other children stay hidden.
  await menu(page, 'work', 'New sub-notebook');
  await expect(nameField(page)).toBeFocused();
  await expect(row(page, 'work/q')).toHaveCount(0);
  await page.keyboard.press('Escape');

  await row(page, 'work').getByRole('button', { name: 'Expand' }).click();
  await expect(row(page, 'work/q')).toBeVisible();
  await page.reload();
  await expect(row(page, 'work/q')).toBeVisible();
});
