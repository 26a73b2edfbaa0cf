// The Markdown editor against the real host: typing, the insert menu, tables,
// pasted images, find, and right-to-left lines.
import { readdir } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { editorText, expect, readNote, test } from './fixtures';

const PLAN = 'tavlo-app/plan-the-first-version.md';

async function openEmpty(page: Page) {
  await page.getByRole('button', { name: 'New note', exact: true }).click();
  await expect(page.getByTestId('title')).toBeFocused();
  await page.getByTestId('title').press('Enter');
  await expect(page.getByTestId('body')).toBeFocused();
}

const openRel = (page: Page) => page.locator('.note-card.on').getAttribute('data-rel');

test.beforeEach(async ({ page }) => {
  await expect(page.locator('.note-card')).toHaveCount(5);
});

test('a list continues on Enter, and the toolbar wraps and prefixes', async ({ page, notesRoot }) => {
  await openEmpty(page);
  await page.keyboard.type('- first');
  await page.keyboard.press('Enter');
  await page.keyboard.type('second');
  await expect.poll(() => editorText(page)).toBe('- first\n- second');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter'); // an empty item ends the list
  await page.keyboard.type('word');
  for (let i = 0; i < 4; i++) await page.keyboard.press('Shift+ArrowLeft');
  await page.keyboard.press('Control+b');
  await page.keyboard.press('Control+i');
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.getByRole('toolbar', { name: 'Formatting' }).getByRole('button', { name: 'Bold' }).click();
  await page.keyboard.type('loud'); // replaces the selected placeholder
  // The bold line continues the last list item, so the next line keeps its indent.
  await expect.poll(() => editorText(page)).toBe('- first\n- second\n**_word_**\n  **loud**');
  const rel = (await openRel(page))!;
  await expect.poll(() => readNote(notesRoot, rel)).toContain('- first\n- second\n**_word_**\n  **loud**');
});

test('"/" opens the insert menu; a table goes in with its field, and Tab walks it and adds a row', async ({ page, notesRoot }) => {
  await openEmpty(page);
  await page.keyboard.type('/tab');
  const menu = page.locator('.cm-tooltip-autocomplete');
  await expect(menu).toBeVisible();
  await expect(menu.locator('li[aria-selected]')).toContainText('Table');
  await page.waitForTimeout(150); // the popup takes Enter only after a short moment
  await page.keyboard.press('Enter');
  await page.keyboard.type('Name'); // the first field is selected
  await page.keyboard.press('Escape');
  await expect.poll(() => editorText(page)).toBe('| Name | Column |\n| --- | --- |\n|  |  |');
  await page.keyboard.press('Tab'); // to the second header cell
  await page.keyboard.type('Qty');
  await page.keyboard.press('Tab'); // first body cell
  await page.keyboard.type('apple');
  await page.keyboard.press('Tab');
  await page.keyboard.type('3');
  await page.keyboard.press('Tab'); // past the last cell: a new row
  await expect.poll(() => editorText(page)).toBe(
    ['| Name  | Qty |', '| ----- | --- |', '| apple | 3   |', '|       |     |'].join('\n'),
  );
  const rel = (await openRel(page))!;
  await expect.poll(() => readNote(notesRoot, rel)).toContain('| apple | 3   |');
});

test('a pasted PNG is stored in the notebook\'s assets and linked in the note', async ({ page, notesRoot }) => {
  await page.locator(`.note-card[data-rel="${PLAN}"]`).click();
  await page.getByTestId('body').click();
  await page.keyboard.press('Control+End');
  await page.getByTestId('body').evaluate(async (content) => {
    const png = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));
    const data = new DataTransfer();
    data.items.add(new File([png], '[shot].png', { type: 'image/png' }));
    content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  });
  await expect.poll(() => readNote(notesRoot, PLAN)).toMatch(/!\[shot\]\(assets\/plan-the-first-version-\d{8}-\d{9}\.png\)$/);
  const stored = await readdir(path.join(notesRoot, 'tavlo-app', 'assets'));
  expect(stored).toEqual([expect.stringMatching(/^plan-the-first-version-\d{8}-\d{9}\.png$/)]);
});

test('Ctrl+F from outside the editor opens its search panel', async ({ page }) => {
  await page.locator(`.note-card[data-rel="${PLAN}"]`).click();
  await page.locator(`.note-card[data-rel="${PLAN}"]`).focus();
  await page.keyboard.press('Control+f');
  await expect(page.locator('.cm-panel.cm-search')).toBeVisible();
  await expect(page.locator('.cm-panel.cm-search input[name="search"]')).toBeFocused();
});

test('an Arabic line runs right to left beside an English one', async ({ page }) => {
  await openEmpty(page);
  await page.keyboard.type('English line');
  await page.keyboard.press('Enter');
  await page.keyboard.type('سطر عربي');
  const lines = page.locator('.cm-content > .cm-line');
  await expect(lines).toHaveCount(2);
  expect(await lines.evaluateAll((all) => all.map((line) => getComputedStyle(line).direction))).toEqual(['ltr', 'rtl']);
});
