// Notes changed by other programs while the page is open: shown as they
// happen, without a focus change, and never written over unseen.
import { mkdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { editorText, expect, readNote, test } from './fixtures';

const card = (page: Page, rel: string) => page.locator(`.note-card[data-rel="${rel}"]`);

function note(title: string, body: string): string {
  return `---\ntitle: ${title}\nstatus: active\ntags: []\npinned: false\ncreated: 2026-01-01T00:00:00\nupdated: 2026-01-01T00:00:00\n---\n\n${body}\n`;
}

// Counts the page's whole-library reads from here on.
function countListings(page: Page): () => number {
  let listings = 0;
  page.on('request', (request) => {
    if (request.url().endsWith('/ipc/list_heads')) listings++;
  });
  return () => listings;
}

async function openAndType(page: Page, rel: string, text: string) {
  await card(page, rel).click();
  await expect(card(page, rel)).toHaveClass(/\bon\b/);
  await page.getByTestId('body').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

test.beforeEach(async ({ page }) => {
  await expect(page.locator('.note-card')).toHaveCount(5);
});

test('a note changed on disk shows in the list and in the open note, reading no listing', async ({ page, notesRoot }) => {
  const listings = countListings(page);
  await card(page, 'inbox/welcome.md').click();
  await expect(card(page, 'inbox/welcome.md')).toHaveClass(/\bon\b/);

  await writeFile(path.join(notesRoot, 'inbox/welcome.md'), note('Welcome, edited in a terminal', 'Their new body.'));
  await writeFile(path.join(notesRoot, 'snippets/git-undo-last-commit.md'), note('Undo, edited by a script', 'x'));

  await expect(card(page, 'inbox/welcome.md')).toContainText('Welcome, edited in a terminal');
  await expect(card(page, 'snippets/git-undo-last-commit.md')).toContainText('Undo, edited by a script');
  await expect(page.getByTestId('title')).toHaveValue('Welcome, edited in a terminal');
  await expect.poll(() => editorText(page)).toContain('Their new body.');
  await expect(card(page, 'inbox/welcome.md')).toHaveClass(/\bon\b/);
  expect(listings()).toBe(0);

  // The page's own save is not taken for another program's change.
  await page.getByTestId('body').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(' Mine.');
  await expect.poll(() => readNote(notesRoot, 'inbox/welcome.md')).toMatch(/Their new body\.\s+Mine\./);
  await expect(page.getByTestId('save-state')).toHaveText('Saved');
  await page.waitForTimeout(500);
  expect(await readNote(notesRoot, 'inbox/welcome (conflict).md')).toBeNull();
  expect(listings()).toBe(0);
});

test('typing while a script rewrites the same note keeps both texts on disk', async ({ page, notesRoot }) => {
  const rel = 'inbox/welcome.md';
  await openAndType(page, rel, ' Typed in TAVLO.');
  // Before the autosave: the page holds text the disk has not seen.
  await writeFile(path.join(notesRoot, rel), note('Welcome', 'Written by a script.'));

  await expect.poll(() => readNote(notesRoot, rel)).toContain('Typed in TAVLO.');
  await expect.poll(() => readNote(notesRoot, 'inbox/welcome (conflict).md')).toContain('Written by a script.');
  expect(await readNote(notesRoot, rel)).not.toContain('Written by a script.');
  await expect(page.getByTestId('toast')).toContainText('welcome (conflict).md');
  await expect(card(page, 'inbox/welcome (conflict).md')).toBeVisible();
  expect(await editorText(page)).toContain('Typed in TAVLO.');
});

test('a notebook folder made on disk appears in the tree, with the notes put in it', async ({ page, notesRoot }) => {
  await mkdir(path.join(notesRoot, 'research/papers'), { recursive: true });
  await writeFile(path.join(notesRoot, 'research/papers/reading.md'), note('Reading list', 'papers'));
  const tree = page.getByRole('complementary', { name: 'Main' });
  await expect(tree.locator('.tree-row[data-rel="research"]')).toBeVisible();
  await expect(card(page, 'research/papers/reading.md')).toBeVisible();
  // And a notebook removed on disk leaves, notes and all.
  await rm(path.join(notesRoot, 'research'), { recursive: true });
  await expect(tree.locator('.tree-row[data-rel="research"]')).toHaveCount(0);
  await expect(card(page, 'research/papers/reading.md')).toHaveCount(0);
});

test('a note deleted on disk while open: written back with unsaved text, else it leaves', async ({ page, notesRoot }) => {
  const rel = 'inbox/welcome.md';
  await openAndType(page, rel, ' Not saved yet.');
  await rm(path.join(notesRoot, rel));
  await expect.poll(() => readNote(notesRoot, rel)).toContain('Not saved yet.');
  await expect(page.getByTestId('save-state')).toHaveText('Saved');
  await expect(card(page, rel)).toHaveClass(/\bon\b/);

  // Saved and deleted again: it leaves the list and nothing is open.
  await rm(path.join(notesRoot, rel));
  await expect(card(page, rel)).toHaveCount(0);
  await expect(page.locator('.no-note')).toBeVisible();
  await page.waitForTimeout(500);
  expect(await readNote(notesRoot, rel)).toBeNull();
});
