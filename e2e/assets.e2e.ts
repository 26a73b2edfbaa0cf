// Files in the notes folder opened through the asset route never act as the app.
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { expect, readNote, test } from './fixtures';

// What a hostile file tries: write a note through the app's own command.
const attack = (rel: string) =>
  `fetch('/ipc/write_file',{method:'POST',headers:{'Content-Type':'application/json'},body:JSON.stringify({rel:'${rel}',content:'x'})})`;

test('an .html and an .svg with scripts in a notebook run no script through the asset route', async ({ page, baseUrl, notesRoot }) => {
  // The call itself works from the app's page, so its absence below means the scripts never ran.
  await page.evaluate(attack('control.md'));
  await expect.poll(() => readNote(notesRoot, 'control.md')).toBe('x');

  await mkdir(path.join(notesRoot, 'work'), { recursive: true });
  const html = path.join(notesRoot, 'work', 'page.html');
  const svg = path.join(notesRoot, 'work', 'drawing.svg');
  await writeFile(html, `<!doctype html><html><body><script>${attack('from-html.md')}</script></body></html>`);
  await writeFile(svg, `<svg xmlns="http://www.w3.org/2000/svg"><script>${attack('from-svg.md')}</script><circle r="5"/></svg>`);
  const url = (file: string) => `${baseUrl}/asset/${encodeURIComponent(file)}`;

  // Opened in a tab of their own: the drawing shows in a sandbox, the page only downloads.
  const tab = await page.context().newPage();
  const drawing = await tab.goto(url(svg));
  expect(drawing?.status()).toBe(200);
  expect(drawing?.headers()['content-type']).toBe('image/svg+xml');
  expect(drawing?.headers()['content-security-policy']).toBe('sandbox');
  const download = tab.waitForEvent('download');
  await tab.goto(url(html)).catch(() => undefined); // the navigation turns into a download
  expect((await download).suggestedFilename()).toBe('page.html');

  // Framed by the app's own page as well.
  await page.evaluate((sources) => {
    for (const src of sources) {
      const frame = document.createElement('iframe');
      frame.src = src;
      document.body.append(frame);
    }
  }, [url(svg), url(html)]);

  await page.waitForTimeout(1500);
  expect(await readNote(notesRoot, 'from-svg.md')).toBeNull();
  expect(await readNote(notesRoot, 'from-html.md')).toBeNull();
});
