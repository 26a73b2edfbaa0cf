// Per-test fixture: a fresh HOME, a real `build/tavlo --browser` serving it,
// and a page that has entered through the launch address.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { test as base, expect, type BrowserContext, type Page } from '@playwright/test';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const tavloBinary = path.join(repoRoot, 'build', 'tavlo');

export type Tavlo = {
  /** `http://127.x.y.z:<port>/?launch=<secret>` as printed by the host. */
  launchUrl: string;
  /** `http://127.x.y.z:<port>` */
  baseUrl: string;
  /** The temporary HOME the host runs with. */
  home: string;
  /** <home>/Documents/TAVLO */
  notesRoot: string;
};

export const LAUNCH_LINE = /^http:\/\/127\.\d{1,3}\.\d{1,3}\.\d{1,3}:\d+\/\?launch=[^\s&#]+$/;
const START_TIMEOUT_MS = 15_000;

// The host environment: everything per-user points inside `home`, and no
// display, so nothing of the real user's setup leaks in.
export function hostEnv(home: string): NodeJS.ProcessEnv {
  const env: NodeJS.ProcessEnv = { ...process.env, HOME: home };
  for (const key of Object.keys(env)) {
    if (key.startsWith('XDG_') || key === 'DISPLAY' || key === 'WAYLAND_DISPLAY') delete env[key];
  }
  env.XDG_CONFIG_HOME = path.join(home, '.config');
  env.XDG_DATA_HOME = path.join(home, '.local', 'share');
  env.XDG_CACHE_HOME = path.join(home, '.cache');
  env.GSETTINGS_BACKEND = 'memory';
  return env;
}

/** Resolves with the first stdout line; rejects (with stderr) if the host exits or stays silent. */
export function firstLine(child: ChildProcess, stderr: () => string): Promise<string> {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout! });
    const timer = setTimeout(() => fail(`no launch address within ${START_TIMEOUT_MS} ms`), START_TIMEOUT_MS);
    function fail(why: string) {
      clearTimeout(timer);
      lines.close();
      reject(new Error(`${why}\n--- tavlo stderr ---\n${stderr()}`));
    }
    lines.once('line', (line) => {
      clearTimeout(timer);
      lines.close();
      resolve(line.trim());
    });
    child.once('error', (err) => fail(`cannot start ${tavloBinary}: ${err.message}`));
    child.once('exit', (code, signal) => fail(`tavlo exited early (code ${code}, signal ${signal})`));
  });
}

export async function stop(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 5_000);
  await exited;
  clearTimeout(timer);
}

export const test = base.extend<{ tavlo: Tavlo; launchUrl: string; baseUrl: string; home: string; notesRoot: string; library: number }>({
  /** With `test.use({ library: N })` the notes root holds N generated notes before the host starts (and no sample notes). */
  library: [0, { option: true }],
  // Automatic: every test gets its own host and HOME, whether it names them or not.
  tavlo: [
    async ({ page, library }, use, testInfo) => {
      const home = await mkdtemp(path.join(tmpdir(), 'tavlo-e2e-'));
      if (library > 0) {
        const generator = path.join(repoRoot, 'bench', 'generate-library.mjs');
        execFileSync(process.execPath, [generator, path.join(home, 'Documents', 'TAVLO'), String(library)], { stdio: 'ignore' });
      }
      let stderr = '';
      const child = spawn(tavloBinary, ['--browser'], {
        cwd: home,
        env: hostEnv(home),
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      child.stderr!.setEncoding('utf8');
      child.stderr!.on('data', (chunk: string) => {
        stderr += chunk;
      });
      try {
        const launchUrl = await firstLine(child, () => stderr);
        expect(launchUrl, 'first stdout line of tavlo --browser').toMatch(LAUNCH_LINE);
        const baseUrl = new URL(launchUrl).origin;
        // Keep draining stdout so the host never blocks on a full pipe.
        child.stdout!.resume();
        await page.goto(launchUrl);
        await use({ launchUrl, baseUrl, home, notesRoot: path.join(home, 'Documents', 'TAVLO') });
      } finally {
        // Browser first: the host only notices a stop request once the
        // browser's idle keep-alive connections are gone.
        await page.context().close();
        await stop(child);
        if (stderr.trim() && testInfo.status !== testInfo.expectedStatus) {
          await testInfo.attach('tavlo-stderr', { body: stderr, contentType: 'text/plain' });
        }
        await rm(home, { recursive: true, force: true });
      }
    },
    { auto: true },
  ],
  launchUrl: async ({ tavlo }, use) => use(tavlo.launchUrl),
  baseUrl: async ({ tavlo }, use) => use(tavlo.baseUrl),
  home: async ({ tavlo }, use) => use(tavlo.home),
  notesRoot: async ({ tavlo }, use) => use(tavlo.notesRoot),
});

export { expect };

/** Holds back the host's answers to `command`, asked from now on, until the function answered is called. */
export async function holdCommand(target: Page | BrowserContext, command: string): Promise<() => void> {
  let release!: () => void;
  const held = new Promise<void>((resolve) => (release = resolve));
  await target.route(`**/ipc/${command}`, async (route) => {
    await held;
    await route.continue();
  });
  return release;
}

// A file of the notes root as text, or null while it does not exist.
export async function readNote(root: string, rel: string): Promise<string | null> {
  try {
    return await readFile(path.join(root, rel), 'utf8');
  } catch {
    return null;
  }
}

// The editor's text as the user sees it: its lines joined by line breaks
// (every line of a short note is drawn).
export async function editorText(page: import('@playwright/test').Page): Promise<string> {
  return page.locator('.cm-content').evaluate((content) =>
    [...content.querySelectorAll(':scope > .cm-line')].map((line) => line.textContent ?? '').join('\n'),
  );
}

/** The host's settings file under `home`. */
export function settingsFile(home: string): string {
  return path.join(home, '.config', 'io.tavlo.Tavlo', 'settings.json');
}

/** What the page stored under `key`, as the page reads it back (text), or null. */
export async function storedKey(home: string, key: string): Promise<string | null> {
  let values: Record<string, unknown>;
  try {
    values = JSON.parse(await readFile(settingsFile(home), 'utf8'));
  } catch {
    return null;
  }
  const value = values[key];
  if (value === undefined) return null;
  return typeof value === 'string' ? value : JSON.stringify(value);
}

/** Stores keys with the host as the page does (an empty text counts as missing); takes effect at the next load. */
export async function storeKeys(page: Page, baseUrl: string, entries: Record<string, string>): Promise<void> {
  for (const [key, value] of Object.entries(entries)) {
    const answer = await page.request.post(baseUrl + '/ipc/write_setting', { data: { key, value } });
    expect(answer.status(), `write_setting ${key}`).toBe(200);
  }
}

/**
 * Stores the settings record once the first page's start-up backup has stored
 * its own (it writes the whole record when it ends and would otherwise replace
 * what the test wrote); takes effect at the next load.
 */
export async function storeSettings(page: Page, baseUrl: string, home: string, settings: Record<string, unknown>): Promise<void> {
  await expect.poll(async () => (await storedKey(home, 'settings')) ?? '', { timeout: 15_000 }).toContain('lastBackup');
  await storeKeys(page, baseUrl, { settings: JSON.stringify(settings) });
}

/** An empty bare Git repository with a `main` branch under `home`, to sync with; answers its path. */
export function bareRepository(home: string, name = 'remote.git'): string {
  const remote = path.join(home, name);
  execFileSync('git', ['init', '--bare', '-q', '-b', 'main', remote]);
  return remote;
}
