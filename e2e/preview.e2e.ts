// The rendered preview against the real host: diagrams, links, copy, task boxes and note images.
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { expect, readNote, storeSettings, test } from './fixtures';

// A 1×1 PNG.
const DOT = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

/** Writes `inbox/<name>.md`, reloads so the library lists it, and opens it in the Read view. */
async function openNote(page: Page, notesRoot: string, name: string, body: string): Promise<string> {
  const rel = `inbox/${name}.md`;
  await writeFile(path.join(notesRoot, rel), body);
  await page.reload();
  await expect(page.locator('.splash')).toHaveCount(0);
  await page.locator(`.note-card[data-rel="${rel}"]`).click();
  await expect(page.locator('.crumb')).toHaveText(rel);
  await page.getByRole('group', { name: 'View mode' }).getByRole('button', { name: 'Read' }).click();
  await expect(page.locator('.preview')).toBeVisible();
  return rel;
}

test('two diagrams draw, a faulty one shows its error line, and a theme switch draws them again', async ({ page, notesRoot }) => {
  const body = [
    '# Diagrams',
    '```mermaid\ngraph TD\n  A-->B\n```',
    '```mermaid\ngraph TD\n  A-->>>\n```',
    '```mermaid\nsequenceDiagram\n  Alice->>Bob: Hi\n```',
  ].join('\n\n');
  await openNote(page, notesRoot, 'diagrams', body);
  const blocks = page.locator('.preview .mermaid-block');
  await expect(blocks).toHaveCount(3);
  await expect(blocks.nth(0).locator('svg')).toBeVisible({ timeout: 15_000 });
  await expect(blocks.nth(1).locator('.mermaid-error')).toHaveText(/^Diagram error: \S.*$/);
  await expect(blocks.nth(2).locator('svg')).toBeVisible();
  const before = await blocks.nth(0).locator('svg').getAttribute('id');
  expect(before).toMatch(/^mmd-\d+$/);

  await page.keyboard.press('Control+Shift+L');
  await expect(blocks.nth(0).locator('svg')).not.toHaveAttribute('id', before!);
  await expect(blocks.nth(0).locator('svg')).toHaveAttribute('id', /^mmd-\d+$/);
  await expect(blocks.nth(2).locator('svg')).toBeVisible();
  // The library's temporary elements are gone.
  await expect(page.locator('body > [id^="dmmd-"]')).toHaveCount(0);
});

test('typing in Split view updates the preview and leaves a drawn diagram as it is', async ({ page, notesRoot }) => {
  await openNote(page, notesRoot, 'typing', '# Title\n\n```mermaid\ngraph TD\n  A-->B\n```\n\nLast line.');
  await page.getByRole('group', { name: 'View mode' }).getByRole('button', { name: 'Split' }).click();
  const svg = page.locator('.preview .mermaid-block svg');
  await expect(svg).toBeVisible({ timeout: 15_000 });
  const drawn = await svg.getAttribute('id');

  await page.locator('.cm-content').click();
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('End');
  await page.keyboard.type(' grows');
  await expect(page.locator('.preview h1')).toHaveText('Title grows');
  await page.keyboard.press('Control+End');
  await page.keyboard.type(' More.');
  await expect(page.locator('.preview p').last()).toHaveText('Last line. More.');
  // Only the edited blocks were replaced: the diagram was neither removed nor drawn again.
  await expect(svg).toHaveAttribute('id', drawn!);
  await expect(page.locator('.preview .mermaid-block')).toHaveCount(1);
});

test('a web link goes to the opener and never navigates the page; other links do nothing', async ({ page, notesRoot }) => {
  await page.context().route('https://example.com/**', (route) => route.fulfill({ body: 'elsewhere' }));
  await openNote(page, notesRoot, 'links', '[web](https://example.com/page) and [local](other.md) and [anchor](#top)');
  const url = page.url();

  const popup = page.waitForEvent('popup');
  await page.locator('.preview a', { hasText: 'web' }).click();
  expect((await popup).url()).toBe('https://example.com/page');
  expect(page.url()).toBe(url);

  let opened = 0;
  page.on('popup', () => (opened += 1));
  await page.locator('.preview a', { hasText: 'local' }).click();
  await page.locator('.preview a', { hasText: 'anchor' }).click();
  await page.waitForTimeout(300);
  expect(opened).toBe(0);
  expect(page.url()).toBe(url);
});

test('copy takes the code without its line numbers and reads Copied', async ({ page, notesRoot, baseUrl, home }) => {
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  // Line numbers on (the stored settings are read again at the reload in openNote).
  await storeSettings(page, baseUrl, home, { codeLineNumbers: true });
  await openNote(page, notesRoot, 'code', '```go\n// cmd/main.go\npackage main\n\nfunc main() {}\n```');
  const block = page.locator('.preview .code-block');
  await expect(block.locator('.code-file')).toHaveText('cmd/main.go');
  await expect(block.locator('.ln')).toHaveText('1\n2\n3');
  // Highlighted: the highlighter has arrived and the box will not be drawn again under the click.
  await expect(block.locator('code .hljs-keyword').first()).toHaveText('package');
  const button = block.locator('.code-copy');
  await button.click();
  await expect(button).toHaveText('Copied');
  await expect(button).toHaveClass(/done/);
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('package main\n\nfunc main() {}');
  await expect(button).toHaveText('Copy', { timeout: 3000 });
});

test('ticking the second task rewrites only its line on disk', async ({ page, notesRoot }) => {
  const rel = await openNote(page, notesRoot, 'tasks', '# Tasks\n\n```\n- [ ] in code\n```\n\n- [ ] one\n- [x] two\n- [ ] three\n');
  const boxes = page.locator('.preview input[type="checkbox"]');
  await expect(boxes).toHaveCount(3);
  await boxes.nth(1).click();
  await expect.poll(() => readNote(notesRoot, rel), { timeout: 5000 }).toContain('- [ ] one\n- [ ] two\n- [ ] three\n');
  expect(await readNote(notesRoot, rel)).toContain('```\n- [ ] in code\n```');
  await expect(boxes.nth(1)).not.toBeChecked();
});

test('in a trashed note, ticking a box changes neither the box nor the note', async ({ page, notesRoot }) => {
  await openNote(page, notesRoot, 'binned', '- [ ] one\n- [ ] two\n');
  await page.getByRole('button', { name: 'Move to Trash' }).click();
  await page.locator('.sidebar .nav-item', { hasText: 'Trash' }).click();
  await page.locator('.note-card[data-rel=".trash/binned.md"]').click();
  const boxes = page.locator('.preview input[type="checkbox"]');
  await expect(boxes).toHaveCount(2);
  await boxes.nth(1).click();
  await page.waitForTimeout(1000);
  await expect(boxes.nth(1)).not.toBeChecked();
  expect(await readNote(notesRoot, '.trash/binned.md')).toContain('- [ ] one\n- [ ] two\n');
});

test('an image in the note folder shows through the asset route', async ({ page, notesRoot }) => {
  await mkdir(path.join(notesRoot, 'inbox', 'assets'), { recursive: true });
  await writeFile(path.join(notesRoot, 'inbox', 'assets', 'dot one.png'), DOT);
  await openNote(page, notesRoot, 'picture', '![a dot](assets/dot%20one.png)');
  const img = page.locator('.preview img');
  await expect(img).toHaveAttribute('src', /^\/asset\//);
  await expect.poll(() => img.evaluate((el: HTMLImageElement) => el.complete && el.naturalWidth)).toBe(1);
});
