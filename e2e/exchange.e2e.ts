// Notes leaving and entering the app against the real host: HTML page, Markdown file and
// printed PDF out; Markdown, text and HTML files in. The in-page dialogs stand in for the
// system's file dialogs.
import { execFileSync } from 'node:child_process';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';

const RICH = [
  '# Release check',
  '',
  '```js',
  'const answer = 42;',
  '```',
  '',
  '```mermaid',
  'graph TD',
  '  A-->B',
  '```',
  '',
  'Energy $E = mc^2$ holds.',
  '',
  '- [x] tag the build',
  '- [ ] write the notes',
  '',
].join('\n');

const frontMatter = (title: string) =>
  `---\ntitle: "${title}"\nstatus: active\ntags: [ops, q3]\npinned: false\ncreated: 2025-04-01T09:00:00\nupdated: 2025-04-02T10:00:00\n---\n`;

/** Writes `inbox/<name>.md`, reloads so the library lists it, and opens it. */
async function openNote(page: Page, notesRoot: string, name: string, title: string, body: string): Promise<void> {
  const rel = `inbox/${name}.md`;
  await writeFile(path.join(notesRoot, rel), frontMatter(title) + body);
  await page.reload();
  await expect(page.locator('.splash')).toHaveCount(0);
  await page.locator(`.note-card[data-rel="${rel}"]`).click();
  await expect(page.locator('.crumb')).toHaveText(rel);
}

async function exportFromMenu(page: Page, entry: 'HTML page' | 'Markdown' | 'PDF'): Promise<void> {
  await page.getByRole('button', { name: 'Export or import' }).click();
  await page.locator('.export-menu').getByRole('menuitem', { name: entry }).click();
  await expect(page.locator('.export-menu')).toHaveCount(0);
}

/** Answers the in-page save dialog: checks the name it proposes, then saves at `target`. */
async function saveAs(page: Page, proposed: string, target: string): Promise<void> {
  const dialog = page.getByRole('dialog', { name: 'Save' });
  const field = dialog.getByRole('textbox', { name: 'Path' });
  await expect(field).toHaveValue(proposed);
  await field.fill(target);
  await dialog.getByRole('button', { name: 'OK' }).click();
}

test('an HTML page stands on its own: diagram drawn, code highlighted, no Copy buttons, boxes disabled', async ({ page, browser, notesRoot, home }) => {
  await openNote(page, notesRoot, 'release', 'Release <check>', RICH);
  await exportFromMenu(page, 'HTML page');
  const target = path.join(home, 'release.html');
  await saveAs(page, 'release-check.html', target);
  await expect(page.getByTestId('toast')).toHaveText('Exported as HTML', { timeout: 20_000 });
  // The off-screen container is gone again.
  await expect(page.locator('body > div[style*="-10000px"]')).toHaveCount(0);

  const html = await readFile(target, 'utf8');
  expect(html.startsWith('<!doctype html>\n<html lang="en">\n')).toBe(true);
  expect(html).not.toMatch(/<script/i);
  expect(html).toContain('<title>Release &lt;check&gt;</title>');

  // A fresh browser with no way to the app: only the file itself loads.
  const context = await browser.newContext();
  await context.route(/^(?!file:)/, (route) => route.abort());
  const reader = await context.newPage();
  await reader.goto(pathToFileURL(target).href);
  await expect(reader.locator('h1.note-title')).toHaveText('Release <check>');
  await expect(reader.locator('.note-meta')).toHaveText('2025-04-02 · #ops #q3');
  const diagram = reader.locator('.mermaid-block > svg');
  await expect(diagram).toHaveCount(1);
  await expect(diagram.locator('text, foreignObject').first()).toBeAttached();
  await expect(reader.locator('.code-block code .hljs-keyword').first()).toHaveText('const');
  await expect(reader.locator('.code-copy')).toHaveCount(0);
  await expect(reader.locator('.katex')).toHaveCount(1);
  const boxes = reader.locator('li.task input[type="checkbox"]');
  await expect(boxes).toHaveCount(2);
  for (const box of await boxes.all()) await expect(box).toBeDisabled();
  await expect(boxes.first()).toBeChecked();
  await context.close();
});

test('a Markdown file from the palette: the body under its title, no front matter; cancelling writes nothing', async ({ page, notesRoot, home }) => {
  await openNote(page, notesRoot, 'short', 'Short < note', 'Only a line.');
  await page.keyboard.press('Control+k');
  const palette = page.getByRole('dialog', { name: 'Search and commands' });
  await palette.getByRole('textbox').fill('Export note as Markdown');
  await palette.locator('.palette-item', { hasText: 'Export note as Markdown' }).click();
  const target = path.join(home, 'short.md');
  await saveAs(page, 'short-note.md', target);
  await expect(page.getByTestId('toast')).toHaveText('Exported as Markdown');
  expect(await readFile(target, 'utf8')).toBe('# Short < note\n\nOnly a line.\n');

  await page.getByTestId('toast').evaluate((toast) => (toast.textContent = ''));
  await exportFromMenu(page, 'Markdown');
  await page.getByRole('dialog', { name: 'Save' }).getByRole('button', { name: 'Cancel' }).click();
  await expect(page.getByRole('dialog', { name: 'Save' })).toHaveCount(0);
  await page.waitForTimeout(300);
  await expect(page.getByTestId('toast')).toHaveText('');
  expect((await readdir(home)).filter((name) => name.endsWith('.md'))).toEqual(['short.md']);
});

test('PDF: the print layer prints as a light page holding the title and the body, and goes when printing ends', async ({ page, notesRoot, home }) => {
  await openNote(page, notesRoot, 'printme', 'Printed <plan>', RICH);
  // Dark mode: the printed page must still be light.
  await page.keyboard.press('Control+Shift+L');
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  // The system print dialog is out of reach here: count the calls, print through the browser below.
  await page.evaluate(() => {
    const w = window as unknown as { __printed: number };
    w.__printed = 0;
    window.print = () => void (w.__printed += 1);
  });
  await exportFromMenu(page, 'PDF');
  const layer = page.locator('body > .print-root.preview');
  await expect(layer).toBeAttached({ timeout: 20_000 });
  await expect(page.locator('body > :last-child')).toHaveClass('print-root preview');
  await expect.poll(() => page.evaluate(() => (window as unknown as { __printed: number }).__printed)).toBe(1);
  await expect(layer.locator('.print-title')).toHaveText('Printed <plan>');
  await expect(layer.locator('.mermaid-block svg')).toHaveCount(1);
  await expect(layer.locator('.code-copy')).toHaveCount(0);
  // On screen the layer is not shown; on paper it is the only thing shown, dark text on white.
  await expect(layer).toBeHidden();
  await page.emulateMedia({ media: 'print' });
  await expect(layer).toBeVisible();
  await expect(page.locator('#root')).toBeHidden();
  expect(await layer.evaluate((node) => getComputedStyle(node).color)).toBe('rgb(17, 17, 17)');
  expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(255, 255, 255)');

  const pdfPath = path.join(home, 'printed.pdf');
  await page.pdf({ path: pdfPath, format: 'A4' });
  const text = execFileSync('pdftotext', ['-layout', pdfPath, '-'], { encoding: 'utf8' });
  expect(text).toContain('Printed <plan>');
  expect(text).toContain('const answer = 42;');
  expect(text).toMatch(/tag the build/);
  await page.emulateMedia({ media: 'screen' });

  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  await expect(page.locator('.print-root')).toHaveCount(0);
});

test("importing a folder's Markdown, text and HTML files into the selected notebook", async ({ page, notesRoot, home }) => {
  const from = path.join(home, 'incoming');
  await mkdir(from);
  await writeFile(path.join(from, 'meeting.md'), '\uFEFF# Meeting notes\r\n\r\n- agenda\r\n');
  await writeFile(path.join(from, 'todo.txt'), 'call the bank\n');
  await writeFile(
    path.join(from, 'page.html'),
    '<html><head><title>Saved page</title><script>alert(1)</script></head><body><main><h2>Part</h2><p>kept <del>old</del></p></main></body></html>',
  );
  await mkdir(path.join(notesRoot, 'projects'));
  await page.reload();
  await expect(page.locator('.splash')).toHaveCount(0);
  await page.locator('.tree-row[data-rel="projects"] .nav-item').click();

  await page.getByRole('button', { name: 'Export or import' }).click();
  await page.locator('.export-menu').getByRole('menuitem', { name: 'Import files…' }).click();
  const dialog = page.getByRole('dialog', { name: 'Open' });
  await dialog.getByRole('textbox', { name: 'Path' }).fill(['meeting.md', 'todo.txt', 'page.html'].map((name) => path.join(from, name)).join('\n'));
  await dialog.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByTestId('toast')).toHaveText('Imported 3 notes into Projects');

  const files = (await readdir(path.join(notesRoot, 'projects'))).sort();
  expect(files).toEqual(['meeting-notes.md', 'saved-page.md', 'todo.md']);
  const read = (name: string) => readFile(path.join(notesRoot, 'projects', name), 'utf8');
  expect(await read('meeting-notes.md')).toMatch(/^---\ntitle: Meeting notes\n[\s\S]*\n---\n\n- agenda\n$/);
  const saved = await read('saved-page.md');
  expect(saved).toContain('## Part');
  expect(saved).toContain('kept ~~old~~');
  expect(saved).not.toContain('alert');
  expect(await read('todo.md')).toContain('call the bank');
  // The last one imported is open.
  await expect(page.locator('.crumb')).toHaveText(/^projects\/.+\.md$/);
});
