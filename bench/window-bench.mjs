// Start-up of the window against the browser, on one 10,000-note library in one run:
//   node bench/window-bench.mjs <build-dir>
// The window runs under a virtual display (Xvfb, openbox), as on a machine without a GPU; the
// browser is Debian's Chromium against `tavlo --browser`. Every figure counts from the moment the
// tavlo process is started:
//   - window first paint: the page's first frame in the window (the launch screen);
//   - list shown: the first frame holding the workspace with the library, in the window and in
//     Chromium (the browser itself already running, as a user's is).
// The page tells the window's moments on its console, which the web view writes to the standard
// error of the process when TAVLO_TIMING is set.
// Targets: window first paint within 1.5 s; the window's list within 1.3× of Chromium's.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from '@playwright/test';
import { waitInPage } from './browser.mjs';

const NOTES = Number(process.env.BENCH_NOTES ?? 10_000);
const ROUNDS = 3;
const FIRST_PAINT_TARGET_MS = 1500;
const LIST_RATIO_TARGET = 1.3;
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const buildDir = path.resolve(process.argv[2] ?? 'build');
const tavlo = path.join(buildDir, 'tavlo');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const fmt = (ms) => `${ms.toFixed(0)} ms`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function onPath(name) {
  return (process.env.PATH ?? '').split(':').some((dir) => existsSync(path.join(dir, name)));
}

/** A virtual display with a window manager; resolves with its name and a stop function. */
async function virtualDisplay(home) {
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const display = await new Promise((resolve, reject) => {
    createInterface({ input: xvfb.stdout }).once('line', (line) => resolve(`:${line.trim()}`));
    xvfb.once('exit', () => reject(new Error('Xvfb did not start')));
  });
  const wm = spawn('openbox', [], { env: { ...process.env, DISPLAY: display, HOME: home }, stdio: 'ignore' });
  await sleep(500);
  return {
    display,
    stop() {
      wm.kill();
      xvfb.kill();
    },
  };
}

/** The environment of one start: the bench home, nothing of the user's desktop session. */
function startEnv(home, extra) {
  const env = { ...process.env, HOME: home, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1', ...extra };
  for (const key of Object.keys(env)) if (key.startsWith('XDG_') || key === 'WAYLAND_DISPLAY') delete env[key];
  const runtime = mkdtempSync(path.join(tmpdir(), 'tavlo-run-'));
  env.XDG_RUNTIME_DIR = runtime;
  return { env, runtime };
}

/** One start of the window: ms from process start to its first frame and to the workspace. */
async function windowStart(home, display) {
  const { env, runtime } = startEnv(home, { DISPLAY: display, TAVLO_TIMING: '1' });
  const started = Date.now();
  const child = spawn(tavlo, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const marks = {};
  try {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the window showed no workspace within 60 s')), 60_000);
      createInterface({ input: child.stderr }).on('line', (line) => {
        const found = /tavlo-timing (\w+) (\d+)/.exec(line);
        if (!found) return;
        marks[found[1]] = Number(found[2]) - started;
        if (marks.workspace !== undefined) {
          clearTimeout(timer);
          resolve();
        }
      });
      child.once('exit', (code) => reject(new Error(`tavlo exited early (${code})`)));
    });
  } finally {
    child.kill('SIGTERM');
    await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
    rmSync(runtime, { recursive: true, force: true });
  }
  return { painted: marks.painted ?? NaN, listed: marks.workspace };
}

// In the page before its own scripts: the frame after the workspace mark.
function watchWorkspace() {
  new PerformanceObserver((list) => {
    if (!list.getEntries().some((entry) => entry.name === 'tavlo:workspace')) return;
    requestAnimationFrame(() => requestAnimationFrame(() => (window.__tavloPainted = performance.timeOrigin + performance.now())));
  }).observe({ type: 'mark', buffered: true });
}

/** One start of the host in browser mode, opened in the running Chromium: ms to the workspace. */
async function browserStart(home, browser) {
  const { env, runtime } = startEnv(home, {});
  delete env.DISPLAY;
  const started = Date.now();
  const child = spawn(tavlo, ['--browser'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const context = await browser.newContext({ viewport: { width: 1360, height: 860 } });
  try {
    const launchUrl = await new Promise((resolve, reject) => {
      createInterface({ input: child.stdout }).once('line', (line) => resolve(line.trim()));
      child.once('exit', (code) => reject(new Error(`tavlo exited early (${code})`)));
    });
    const page = await context.newPage();
    await page.addInitScript(watchWorkspace);
    await page.goto(launchUrl);
    await waitInPage(page, () => typeof window.__tavloPainted === 'number');
    return { listed: (await page.evaluate(() => window.__tavloPainted)) - started };
  } finally {
    await context.close();
    child.kill('SIGTERM');
    await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
    rmSync(runtime, { recursive: true, force: true });
  }
}

async function main() {
  if (!onPath('Xvfb') || !onPath('openbox')) {
    console.log('== window: skipped (needs Xvfb and openbox)');
    return;
  }
  const home = mkdtempSync(path.join(tmpdir(), 'tavlo-window-bench-'));
  let display = null;
  let browser = null;
  try {
    const root = path.join(home, 'Documents', 'TAVLO');
    await new Promise((resolve, reject) => {
      const gen = spawn(process.execPath, [path.join(repo, 'bench', 'generate-library.mjs'), root, String(NOTES)], { stdio: 'ignore' });
      gen.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`generate-library exited with ${code}`))));
    });
    // The launch screen's own minimum time is not what is measured: animations off, as in the browser bench.
    const config = path.join(home, '.config', 'io.tavlo.Tavlo');
    mkdirSync(config, { recursive: true });
    writeFileSync(path.join(config, 'settings.json'), JSON.stringify({ settings: { animations: false } }));

    display = await virtualDisplay(home);
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu', '--no-first-run'] });
    // A first start of each, not counted: the day's backup and the disk cache settle.
    await windowStart(home, display.display);
    await browserStart(home, browser);
    const windows = [];
    const browsers = [];
    for (let i = 0; i < ROUNDS; i++) {
      windows.push(await windowStart(home, display.display));
      browsers.push(await browserStart(home, browser));
    }
    const painted = median(windows.map((w) => w.painted));
    const windowList = median(windows.map((w) => w.listed));
    const browserList = median(browsers.map((b) => b.listed));
    const ratio = windowList / browserList;
    console.log(`== window: ${NOTES} notes, Xvfb without a GPU against Chromium, ${ROUNDS} starts each (load average ${loadavg()[0].toFixed(1)})`);
    console.log(
      `window first paint (process start → first frame): median ${fmt(painted)}  [${windows.map((w) => fmt(w.painted)).join(', ')}]  target ≤ ${FIRST_PAINT_TARGET_MS} ms${painted > FIRST_PAINT_TARGET_MS ? '  (MISSED)' : ''}`,
    );
    console.log(`list shown (process start → workspace frame): window median ${fmt(windowList)}  [${windows.map((w) => fmt(w.listed)).join(', ')}]`);
    console.log(`                                               Chromium median ${fmt(browserList)}  [${browsers.map((b) => fmt(b.listed)).join(', ')}]`);
    console.log(`window / Chromium: ${ratio.toFixed(2)}×  target ≤ ${LIST_RATIO_TARGET}×${ratio > LIST_RATIO_TARGET ? '  (MISSED)' : ''}`);
  } finally {
    await browser?.close();
    display?.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
