// A large library draws from the notes' heads while their whole texts reach
// the search index in the background: a note opened meanwhile is read whole
// and edited safely, and search finds words past any head once the texts are in.
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { expect, holdCommand, readNote, test } from './fixtures';

function note(title: string, body: string, pinned = false): string {
  return ['---', `title: ${title}`, 'status: active', 'tags: []', `pinned: ${pinned}`, 'created: 2026-01-01T00:00:00', 'updated: 2099-01-01T00:00:00', '---', '', body, ''].join('\n');
}

async function put(root: string, rel: string, content: string) {
  await mkdir(path.dirname(path.join(root, rel)), { recursive: true });
  await writeFile(path.join(root, rel), content);
}

const card = (page: Page, rel: string) => page.locator(`.note-card[data-rel="${rel}"]`);
const palette = (page: Page) => page.getByRole('dialog', { name: 'Search and commands' });
const rows = (page: Page) => palette(page).locator('.palette-item .p-title');
/** Types `words` at the end of the open note's body and saves; answers the file's body as written then. */
async function appendAndSave(page: Page, notesRoot: string, rel: string, words: string): Promise<string> {
  await page.getByTestId('body').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(words);
  await page.keyboard.press('Control+s');
  await expect.poll(() => readNote(notesRoot, rel)).toContain(words);
  const written = (await readNote(notesRoot, rel))!;
  return written.slice(written.indexOf('\n---\n'));
}

const filler = (n: number) => Array.from({ length: n }, (_, i) => `Line ${i} of words that fill the note well past its head.`).join('\n');

test.use({ library: 300 });

test('a note opened before the bodies arrive is edited whole; search finds words past the heads once they are in', async ({ page, context, notesRoot }) => {
  const tail = note('Long tail', filler(80) + '\nzanzibarword ends it', true);
  await put(notesRoot, 'inbox/long-tail.md', tail);
  await put(notesRoot, 'inbox/other-tail.md', note('Other tail', filler(80) + '\nquixoticword ends it'));
  await put(notesRoot, 'inbox/fenced.md', note('Fenced', '```text\n' + filler(60) + '\n```\nShown after the fence.'));

  // The whole texts are held back until the note has been edited.
  const release = await holdCommand(context, 'list_all');
  await page.reload();

  await card(page, 'inbox/long-tail.md').click();
  await expect(card(page, 'inbox/long-tail.md')).toHaveClass(/\bon\b/);
  // Every line of the body is there, with the words typed after the last.
  expect(await appendAndSave(page, notesRoot, 'inbox/long-tail.md', ' and more')).toBe(tail.slice(tail.indexOf('\n---\n')) + ' and more');

  // The card of a note whose head is all fence shows the text after it, read from the whole note.
  await expect(card(page, 'inbox/fenced.md').locator('.card-excerpt')).toHaveText('Shown after the fence.');

  // No answer while the texts are held: an answer now would miss words past the heads.
  await page.keyboard.press('Control+k');
  await page.keyboard.type('quixoticword');
  await page.waitForTimeout(300);
  await expect(rows(page)).toHaveCount(0);
  release();
  await expect(rows(page)).toHaveText(['Other tail']);
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+k');
  await page.keyboard.type('zanzibarword');
  await expect(rows(page)).toHaveText(['Long tail']);
});

test('a later start draws unchanged notes from what the first one kept of their heads, and reads them whole to edit', async ({ page, context, notesRoot }) => {
  const short = note('Short one', 'A short body: **all** of it fits in the head.');
  await put(notesRoot, 'inbox/short-one.md', short);
  await put(notesRoot, 'inbox/arabic.md', note('ملاحظة', 'نص عربي قصير'));
  await put(notesRoot, 'inbox/changes.md', note('Changes', 'Before the change.'));
  // The first start reads every head and hands the host its record of each.
  const kept = page.waitForResponse((response) => response.url().endsWith('/ipc/write_heads_packs'));
  await page.reload();
  expect((await kept).ok()).toBe(true);

  await put(notesRoot, 'inbox/changes.md', note('Changes', 'After the change, a new head.'));
  const listings: string[] = [];
  await context.route('**/ipc/list_heads', async (route) => {
    const response = await route.fetch();
    const text = await response.text();
    listings.push(text);
    await route.fulfill({ response, body: text });
  });
  await page.reload();
  await expect(card(page, 'inbox/short-one.md').locator('.card-excerpt')).toHaveText('A short body: all of it fits in the head.');
  await expect(card(page, 'inbox/arabic.md').locator('.card-excerpt')).toHaveText('نص عربي قصير');
  await expect(card(page, 'inbox/changes.md').locator('.card-excerpt')).toHaveText('After the change, a new head.');
  // The kept records came first (their fields on the second line), and unchanged notes as those records
  // in place of their heads; the changed one as its new head.
  await expect.poll(() => listings.length).toBe(1);
  const lines = listings[0].split('\n');
  expect(lines[0]).toMatch(/^\[\{"packs":\d+\},$/);
  expect(lines.filter((line) => line.includes('"inbox/short-one.md"'))).toEqual([lines[1]]);
  expect(lines[1]).not.toContain('"head":');
  expect(lines.filter((line) => line.includes('"inbox/changes.md"') && line.includes('"head":'))).toHaveLength(1);

  await card(page, 'inbox/short-one.md').click();
  await expect(page.getByTestId('body')).toContainText('fits in the head');
  expect(await appendAndSave(page, notesRoot, 'inbox/short-one.md', ' Typed.')).toBe(short.slice(short.indexOf('\n---\n')) + ' Typed.');
});

test("the open note's header draws from its head while its text is read, and is acted on once the note is whole", async ({ page, context, notesRoot }) => {
  const text = note('Opened first', filler(80), true);
  await put(notesRoot, 'inbox/opened-first.md', text);
  const release = await holdCommand(context, 'read_note');
  await page.reload();

  const title = page.getByTestId('title');
  await expect(title).toHaveValue('Opened first');
  await expect(page.locator('.topbar .crumb')).toHaveText('inbox/opened-first.md');
  await expect(page.getByRole('button', { name: 'Unpin' })).toBeAttached();
  // Nothing of it is acted on yet: an edit now would be written over a text not read.
  await expect(title).toHaveAttribute('readonly', '');
  await expect(page.locator('.doc-head')).toHaveJSProperty('inert', true);
  await expect(page.locator('.topbar .actions')).toHaveJSProperty('inert', true);
  await expect(page.getByTestId('body')).toHaveCount(0);

  release();
  await expect(page.getByTestId('body')).toContainText('Line 0 of words');
  await expect(page.locator('.doc-head')).toHaveJSProperty('inert', false);
  await title.fill('Opened and renamed');
  await expect.poll(() => readNote(notesRoot, 'inbox/opened-first.md')).toContain('title: Opened and renamed');
  const written = (await readNote(notesRoot, 'inbox/opened-first.md'))!;
  expect(written.slice(written.indexOf('\n---\n'))).toBe(text.slice(text.indexOf('\n---\n')));
});
