// What the page keeps does not hang on the address it is served from, and the
// address keeps the launch cookie away from every other server on the machine.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test as base } from '@playwright/test';
import { expect, firstLine, hostEnv, LAUNCH_LINE, stop, storedKey, tavloBinary, test } from './fixtures';

test('a server elsewhere on the machine, visited after the launch address, gets no cookie of the app', async ({ page, baseUrl }) => {
  const app = new URL(baseUrl);
  expect(app.hostname).toMatch(/^127\.\d+\.\d+\.\d+$/);
  expect(app.hostname).not.toBe('127.0.0.1');
  const seen: string[] = [];
  const other = http.createServer((req, res) => {
    seen.push(`${req.headers.host} cookie=${req.headers.cookie ?? ''}`);
    res.end('<!doctype html><title>other</title>');
  });
  await new Promise<void>((resolve) => other.listen(0, '127.0.0.1', resolve));
  try {
    const { port } = other.address() as AddressInfo;
    expect((await page.context().cookies(baseUrl)).length).toBeGreaterThan(0);
    for (const url of [`http://127.0.0.1:${port}/`, `http://localhost:${port}/`]) {
      await page.goto(url);
      await expect(page).toHaveTitle('other');
    }
    // Page and icon requests alike: every one reached the other server, none with a cookie.
    expect(new Set(seen)).toEqual(new Set([`127.0.0.1:${port} cookie=`, `localhost:${port} cookie=`]));
  } finally {
    await new Promise((resolve) => other.close(resolve));
  }
});

base('a fresh browser profile on another port at another start finds the same theme and settings', async ({ browser }) => {
  const home = await mkdtemp(path.join(tmpdir(), 'tavlo-e2e-'));
  const run = async (port: number, use: (baseUrl: string, page: import('@playwright/test').Page) => Promise<void>) => {
    let stderr = '';
    const child = spawn(tavloBinary, ['--browser', '--port', String(port)], { cwd: home, env: hostEnv(home), stdio: ['ignore', 'pipe', 'pipe'] });
    child.stderr!.on('data', (chunk) => (stderr += chunk));
    const context = await browser.newContext();
    try {
      const launchUrl = await firstLine(child, () => stderr);
      expect(launchUrl).toMatch(LAUNCH_LINE);
      expect(new URL(launchUrl).port).toBe(String(port));
      child.stdout!.resume();
      const page = await context.newPage();
      await page.goto(launchUrl);
      await expect(page.locator('.note-card')).toHaveCount(5);
      await use(new URL(launchUrl).origin, page);
    } finally {
      await context.close();
      await stop(child);
    }
  };
  const port = 47000 + Math.floor(Math.random() * 2000);
  try {
    let chosen = '';
    await run(port, async (_, page) => {
      const before = await page.locator('html').getAttribute('data-theme');
      chosen = before === 'dark' ? 'light' : 'dark';
      await page.keyboard.press('Control+Shift+L');
      await expect(page.locator('html')).toHaveAttribute('data-theme', chosen);
      await page.keyboard.press('Control+\\');
      await expect.poll(() => storedKey(home, 'mode')).toBe('split');
      expect(await storedKey(home, 'theme')).toBe(chosen);
    });
    await run(port + 1, async (_, page) => {
      await expect(page.locator('html')).toHaveAttribute('data-theme', chosen);
      await expect(page.getByRole('button', { name: 'Split' })).toHaveAttribute('aria-pressed', 'true');
    });
  } finally {
    await rm(home, { recursive: true, force: true });
  }
});
