// A large library's later start draws the first screen the last session kept,
// while the library is unchanged, before its listing is in: the same cards and
// counts, and nothing acted on until the notes behind them are made. A library
// changed since is drawn from its listing alone.
import { utimes, writeFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { expect, holdCommand, readNote, test } from './fixtures';

test.use({ library: 5200 });

const list = (page: Page) => page.getByRole('region', { name: 'Notes' });
const cards = (page: Page) => page.locator('.note-list .note-card');
const allCount = (page: Page) => page.locator('.sidebar').getByRole('button', { name: /All notes/ });

/** Reloads with the listing held back; answers its release. */
async function reloadHoldingListing(page: Page): Promise<() => void> {
  const release = await holdCommand(page, 'list_heads');
  await page.reload();
  return release;
}

test('a later start draws the kept first screen before its listing, then the listing behind it; a changed library is listed first', async ({ page, notesRoot }) => {
  // The session keeps the screen once its index answers.
  const kept = page.waitForResponse((response) => response.url().endsWith('/ipc/write_first_screen'), { timeout: 60_000 });
  await page.reload();
  expect((await kept).ok()).toBe(true);
  await expect(list(page)).toHaveAttribute('aria-busy', 'false');
  const firstTitles = await cards(page).locator('.card-title').allTextContents();
  const count = await list(page).locator('.list-count').textContent();
  const all = await allCount(page).textContent();
  expect(firstTitles.length).toBeGreaterThan(3);

  // The listing held back: the screen is drawn all the same, inert, the list still busy.
  const release = await reloadHoldingListing(page);
  await expect(cards(page).first()).toBeVisible();
  // The same cards in the same order, as many as both lists have drawn: a list adds
  // rows once it has measured the first ones, so either may have one or two more.
  const screenTitles = await cards(page).locator('.card-title').allTextContents();
  const both = Math.min(screenTitles.length, firstTitles.length);
  expect(both).toBeGreaterThan(3);
  expect(screenTitles.slice(0, both)).toEqual(firstTitles.slice(0, both));
  await expect(list(page).locator('.list-count')).toHaveText(count!);
  await expect(allCount(page)).toHaveText(all!);
  await expect(list(page)).toHaveAttribute('aria-busy', 'true');
  expect(await page.locator('.window').evaluate((element) => (element as HTMLElement).inert)).toBe(true);

  // The listing in: the same list, live, and a note opened from it is edited whole.
  release();
  await expect(list(page)).toHaveAttribute('aria-busy', 'false');
  expect(await page.locator('.window').evaluate((element) => (element as HTMLElement).inert)).toBe(false);
  const liveTitles = await cards(page).locator('.card-title').allTextContents();
  const drawn = Math.min(liveTitles.length, screenTitles.length);
  expect(drawn).toBeGreaterThan(3);
  expect(liveTitles.slice(0, drawn)).toEqual(screenTitles.slice(0, drawn));
  await expect(list(page).locator('.list-count')).toHaveText(count!);
  const second = cards(page).nth(1);
  const rel = (await second.getAttribute('data-rel'))!;
  await second.click();
  await expect(second).toHaveClass(/\bon\b/);
  const before = (await readNote(notesRoot, rel))!;
  await page.getByTestId('body').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(' Typed after the screen.');
  await page.keyboard.press('Control+s');
  await expect.poll(() => readNote(notesRoot, rel)).toContain('Typed after the screen.');
  const after = (await readNote(notesRoot, rel))!;
  expect(after.slice(after.indexOf('\n---\n')).replace(' Typed after the screen.', '')).toBe(before.slice(before.indexOf('\n---\n')));

  // Changed outside since the screen was kept (here: one note's time), the library is drawn from its listing.
  await page.unroute('**/ipc/list_heads');
  const other = (await cards(page).nth(2).getAttribute('data-rel'))!;
  const file = path.join(notesRoot, other);
  await writeFile(file, (await readNote(notesRoot, other))!);
  await utimes(file, new Date(), new Date(Date.now() + 60_000));
  const releaseAgain = await reloadHoldingListing(page);
  await page.waitForTimeout(500);
  await expect(list(page).locator('.list-loading')).toBeVisible();
  await expect(cards(page)).toHaveCount(0);
  releaseAgain();
  await expect(list(page)).toHaveAttribute('aria-busy', 'false');
  await expect(cards(page).first()).toBeVisible();
});
