import { mkdir, symlink, writeFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { request } from '@playwright/test';
import { editorText, expect, readNote, repoRoot, test } from './fixtures';

test('the page opens through the launch address and shows the seeded library', async ({ page, baseUrl, notesRoot }) => {
  // The launch address hands over the cookie and sends the browser on to the page itself.
  await expect(page).toHaveURL(baseUrl + '/');
  await expect(page).toHaveTitle('TAVLO');
  await expect(page.locator('.list-head .list-count')).toHaveText('5');
  // The notes root the host names reaches the page: the foot button opens it.
  await expect(page.getByRole('button', { name: 'Open notes folder' })).toHaveAttribute('data-root', notesRoot);
  // Every listed folder shows: the dev log, snippets and templates as views, the others as notebooks.
  const sidebar = page.getByRole('complementary', { name: 'Main' });
  await expect(sidebar.getByRole('navigation', { name: 'Views' }).locator('.nav-label')).toHaveText(['All notes', 'Pinned', 'Dev log', 'Snippets', 'Templates']);
  await expect(sidebar.getByRole('region', { name: 'Notebooks' }).locator('.nav-label')).toHaveText(['Inbox', 'Tavlo app']);
  await page.screenshot({ path: path.join(repoRoot, 'test-results', 'browser-mode.png') });
});

test('the library is read by its worker, and by the page itself where workers are missing', async ({ page, baseUrl, notesRoot }) => {
  const workerLoaded = () => page.evaluate(() => performance.getEntriesByType('resource').some((e) => e.name.endsWith('/listing-worker.js')));
  // Each note's text is decoded only when shown: the open note's body must be the file's, byte for byte.
  const bodyMatchesFile = async () => {
    const title = await page.getByRole('textbox', { name: 'Title' }).inputValue();
    const card = page.locator('.note-card').filter({ hasText: title }).first();
    await expect(card).toHaveClass(/\bon\b/);
    const rel = await card.getAttribute('data-rel');
    const text = (await readNote(notesRoot, rel!))!;
    await expect.poll(() => editorText(page)).toBe(text.slice(text.indexOf('\n---', 4) + 4).replace(/^\n+/, ''));
  };
  await expect(page.locator('.list-head .list-count')).toHaveText('5');
  expect(await workerLoaded()).toBe(true);
  await bodyMatchesFile();

  await page.addInitScript(() => Object.defineProperty(window, 'Worker', { value: undefined }));
  await page.goto(baseUrl + '/');
  await expect(page.locator('.list-head .list-count')).toHaveText('5');
  expect(await workerLoaded()).toBe(false);
  await bodyMatchesFile();
});

test.describe('access', () => {
  test('a command from the page with its cookie is served', async ({ page, baseUrl }) => {
    const answer = await page.request.post(baseUrl + '/ipc/list_all', { data: {} });
    expect(answer.status()).toBe(200);
    const [notes, folders] = await answer.json();
    expect(notes).toHaveLength(5);
    expect(folders).toContain('inbox');
  });

  test('a POST from another origin is refused even with the cookie', async ({ page, baseUrl }) => {
    const answer = await page.request.post(baseUrl + '/ipc/list_all', {
      headers: { Origin: 'http://evil.example' },
      data: {},
    });
    expect(answer.status()).toBe(403);
  });

  test('requests without the cookie are refused', async ({ baseUrl }) => {
    const stranger = await request.newContext();
    try {
      for (const [method, url] of [
        ['POST', '/ipc/list_all'],
        ['POST', '/ipc/root_path'],
        ['GET', '/'],
        ['GET', '/asset/' + encodeURIComponent('/etc/hostname')],
      ] as const) {
        const answer = await stranger.fetch(baseUrl + url, { method, data: method === 'POST' ? {} : undefined });
        expect(answer.status(), `${method} ${url}`).toBe(403);
      }
      // A wrong secret does not open the door either.
      const wrong = await stranger.get(baseUrl + '/?launch=0000', { maxRedirects: 0 });
      expect(wrong.status()).toBe(403);
    } finally {
      await stranger.dispose();
    }
  });

  test('a request naming another Host is refused (DNS rebinding)', async ({ page, baseUrl }) => {
    const cookie = (await page.context().cookies(baseUrl)).map((c) => `${c.name}=${c.value}`).join('; ');
    expect(cookie).not.toBe('');
    const { hostname, port } = new URL(baseUrl);
    const status = (host: string) =>
      new Promise<number>((resolve, reject) => {
        const req = http.request(
          {
            host: hostname,
            port,
            method: 'POST',
            path: '/ipc/root_path',
            headers: { Host: host, Cookie: cookie, 'Content-Type': 'application/json' },
            agent: false,
          },
          (res) => {
            res.resume();
            resolve(res.statusCode ?? 0);
          },
        );
        req.on('error', reject);
        req.end('{}');
      });
    expect(await status(`${hostname}:${port}`)).toBe(200);
    for (const other of [`evil.example:${port}`, `127.0.0.1:${port}`, `localhost:${port}`]) expect(await status(other), other).toBe(403);
  });

  test('the asset path serves files in the notes tree and nothing outside it', async ({ page, baseUrl, home, notesRoot }) => {
    const image = path.join(notesRoot, 'inbox', 'assets', 'صورة 1.png');
    const bytes = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 1, 2, 3]);
    await mkdir(path.dirname(image), { recursive: true });
    await writeFile(image, bytes);
    const inside = await page.request.get(baseUrl + '/asset/' + encodeURIComponent(image));
    expect(inside.status()).toBe(200);
    expect(Buffer.compare(await inside.body(), bytes)).toBe(0);

    // Existing files outside the tree: plainly, through `..`, and through a link inside the tree.
    const secret = path.join(home, 'secret.txt');
    await writeFile(secret, 'not for the page');
    await symlink(secret, path.join(notesRoot, 'inbox', 'assets', 'link.png'));
    for (const outside of [
      '/etc/hostname',
      secret,
      notesRoot + '/inbox/../../../secret.txt',
      path.join(notesRoot, 'inbox', 'assets', 'link.png'),
    ]) {
      const answer = await page.request.get(baseUrl + '/asset/' + encodeURIComponent(outside));
      expect(answer.status(), outside).toBe(403);
    }
  });
});
