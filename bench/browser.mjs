// What the browser benchmarks share: generating a library, starting the real
// host in browser mode, Debian's Chromium with the browser tests' flags, and
// the page's first-paint probe.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const CHROMIUM_PATH = '/usr/bin/chromium';
// The same flags as the browser tests (playwright.config.ts).
export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// The CPU time of every Chromium process, in clock ticks.
function chromiumTicks() {
  let ticks = 0;
  for (const pid of readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').startsWith('/usr/lib/chromium/')) continue;
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks;
}

/**
 * Until Chromium's processes together used under a tenth of a CPU over half a second (at most
 * 20 s). Each new window (a context's first page) has Chromium build parts of its own interface
 * (the address bar's popup) in a renderer of its own, about 1.5 s of a CPU: a load started
 * before that settles times the browser as much as the app. Call it between `newPage` and `goto`.
 */
export async function chromiumIdle() {
  const until = Date.now() + 20_000;
  let before = chromiumTicks();
  while (Date.now() < until) {
    await new Promise((resolve) => setTimeout(resolve, 500));
    const now = chromiumTicks();
    // Clock ticks are hundredths of a second: 5 in half a second is a tenth of a CPU.
    if (now - before < 5) return;
    before = now;
  }
}

export function run(cmd, args, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, args, { env, stdio: ['ignore', 'ignore', 'inherit'] });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`${cmd} exited with ${code}`))));
  });
}

/** Writes the deterministic benchmark library of `count` notes under `root`. */
export function generateLibrary(root, count) {
  return run(process.execPath, [path.join(repo, 'bench', 'generate-library.mjs'), root, String(count)], process.env);
}

/** Starts `<buildDir>/tavlo --browser` with `home` as HOME; resolves with the process and its launch address. */
export function startHost(buildDir, home) {
  const env = { ...process.env, HOME: home, GSETTINGS_BACKEND: 'memory' };
  for (const key of Object.keys(env)) if (key.startsWith('XDG_') || key === 'DISPLAY' || key === 'WAYLAND_DISPLAY') delete env[key];
  const child = spawn(path.join(buildDir, 'tavlo'), ['--browser'], { cwd: home, env, stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => {
      child.kill('SIGTERM');
      reject(new Error('tavlo printed no launch address within 20 s'));
    }, 20_000);
    lines.once('line', (line) => {
      clearTimeout(timer);
      child.stdout.resume();
      resolve({ child, launchUrl: line.trim() });
    });
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`tavlo exited early (${code})`)));
  });
}

/** Stops a host from startHost and waits for it to exit. */
export async function stopHost(host) {
  if (!host) return;
  host.child.kill('SIGTERM');
  await new Promise((r) => (host.child.exitCode !== null ? r() : host.child.once('exit', r)));
}

export function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1);
  return sorted[Math.max(0, at)];
}

export const fmt = (ms) => `${ms.toFixed(1)} ms`;

// Runs in the page before its own scripts: when the workspace mark appears,
// waits two frames and notes the time (the frame holding the workspace has been painted).
export function watchFirstPaint() {
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (entry.name !== 'tavlo:workspace') continue;
      requestAnimationFrame(() => requestAnimationFrame(() => (window.__tavloPainted = performance.now())));
    }
  }).observe({ type: 'mark', buffered: true });
}

// The launch screen is turned off: it would hold the window for its own
// minimum time, which is not the work measured. For an automation library's
// context, or a page of the bare driver (cdp.mjs).
export function withoutLaunchScreen(target) {
  return target.addInitScript(() => localStorage.setItem('settings', JSON.stringify({ animations: false })));
}

/**
 * Waits until `check` (run in the page, with `arg`) is true, asking every `every` ms. Plain
 * evaluations on purpose: the automation library's own waiting first loads its large helper
 * script into the page, and compiling that takes the page's main thread for 100-200 ms in the
 * middle of the start-up being measured.
 */
export async function waitInPage(page, check, arg, { timeout = 60_000, every = 50 } = {}) {
  const until = Date.now() + timeout;
  while (!(await page.evaluate(check, arg))) {
    if (Date.now() > until) {
      const error = new Error(`the page did not get there within ${timeout} ms`);
      error.name = 'TimeoutError';
      throw error;
    }
    await new Promise((resolve) => setTimeout(resolve, every));
  }
}
