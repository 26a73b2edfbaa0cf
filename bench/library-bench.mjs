// Start-up on large libraries, in Debian's Chromium against the real host in
// browser mode, for several library sizes in one run:
//   node bench/library-bench.mjs <build-dir>
//   BENCH_SIZES=1000,10000 node bench/library-bench.mjs <build-dir>   (other sizes; default 1000,10000,50000)
// For each size, read only from the page's own marks:
//   - first paint: navigation start to the first frame painted after the
//     `tavlo:workspace` mark, on the first start (nothing kept yet) and the
//     median of the later starts (which find the host's heads cache and the
//     saved search index of the first);
//   - search answers: navigation start to the `tavlo:search-ready` mark (every
//     note's text has reached the index): on the first start, which builds the
//     index from every text (the page then stays until the index is saved),
//     and the median of the later starts, which begin from that saved index;
//   - main-thread long tasks starting between the first paint and search
//     ready: the longest, and how many there were (all of them are over 50 ms);
//   - the page's JS heap (main thread, after a forced GC) once painted and once
//     search answers, on one more load of its own, since a forced GC would
//     stall the timed ones.
// Loads are driven by the bare driver in cdp.mjs: the automation library's network
// tracking would add its own decoding of the large answers to every load.
// Targets: first paint at the largest size within 1.5× of the smallest; no main-thread
// task over 50 ms between paint and search ready; search answering at the largest
// size within 15 s (judged for both kinds of start). The figures are a report: missed
// targets do not fail the run.
import { existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import {
  generateLibrary,
  startHost,
  stopHost,
  watchFirstPaint,
  waitInPage,
  withoutLaunchScreen,
  chromiumIdle,
} from './browser.mjs';
import { launchBare } from './cdp.mjs';

const DEFAULT_SIZES = [1_000, 10_000, 50_000];
// Loads of a size: the first start, then two from what it kept.
const loadsFor = () => 3;
const PAINT_RATIO_TARGET = 1.5;
const LONG_TASK_MS = 50;
const SEARCH_TARGET_MS = 15_000;
const PAINT_TIMEOUT_MS = 120_000;
const SEARCH_TIMEOUT_MS = 180_000;
const SAVE_TIMEOUT_MS = 180_000;

const buildDir = path.resolve(process.argv[2] ?? 'build');

// Of two loads, the mean of both: neither alone is the typical one.
function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function parseSizes(text) {
  if (!text) return DEFAULT_SIZES;
  const sizes = text.split(',').map((part) => Number(part.trim()));
  if (sizes.some((n) => !Number.isInteger(n) || n <= 0)) {
    console.error(`BENCH_SIZES must be note counts separated by commas, not "${text}"`);
    process.exit(2);
  }
  return [...new Set(sizes)].sort((a, b) => a - b);
}

// Runs in the page before its own scripts: keeps every main-thread long task.
function watchLongTasks() {
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__longTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: 'longtask', buffered: true });
}

/** The main thread's JS heap in bytes, after a full GC. */
async function heapUsed(page) {
  await page.send('HeapProfiler.collectGarbage');
  const { usedSize } = await page.send('Runtime.getHeapUsage');
  return usedSize;
}

/**
 * One load of the page, until search answers. Timed loads are left alone;
 * a heap load stops at the first paint and at search ready to collect and weigh the heap.
 */
async function load(browser, launchUrl, { heap, savedIndex = null }) {
  const page = await browser.newPage();
  const began = Date.now();
  try {
    await withoutLaunchScreen(page);
    await page.addInitScript(watchFirstPaint);
    await page.addInitScript(watchLongTasks);
    // Started once the browser's own work for the new window is done: the app is what is timed.
    await chromiumIdle();
    await page.goto(launchUrl);
    await waitInPage(page, () => typeof window.__tavloPainted === 'number', null, { timeout: PAINT_TIMEOUT_MS });
    const heapAfterPaint = heap ? await heapUsed(page) : NaN;
    let ready = NaN;
    try {
      await waitInPage(page, () => performance.getEntriesByName('tavlo:search-ready').length > 0, null, {
        timeout: SEARCH_TIMEOUT_MS,
        every: 100,
      });
      ready = await page.evaluate(() => performance.getEntriesByName('tavlo:search-ready')[0].startTime);
    } catch (error) {
      if (error?.name !== 'TimeoutError') throw error;
    }
    const heapAfterBodies = heap && !Number.isNaN(ready) ? await heapUsed(page) : NaN;
    const { painted, tasks } = await page.evaluate(() => ({ painted: window.__tavloPainted, tasks: window.__longTasks }));
    // The page stays open until its search index has been saved for the next start.
    if (savedIndex) {
      const written = () => existsSync(savedIndex) && statSync(savedIndex).mtimeMs >= began;
      for (const until = Date.now() + SAVE_TIMEOUT_MS; !written(); ) {
        if (Date.now() > until) throw new Error('the search index was never saved');
        await page.waitForTimeout(200);
      }
    }
    const end = Number.isNaN(ready) ? Infinity : ready;
    const streaming = tasks.filter((t) => t.start >= painted && t.start < end);
    return {
      painted,
      ready,
      heapAfterPaint,
      heapAfterBodies,
      longest: streaming.reduce((max, t) => Math.max(max, t.duration), 0),
      longCount: streaming.filter((t) => t.duration > LONG_TASK_MS).length,
    };
  } finally {
    await page.close();
  }
}

async function measureSize(browser, size) {
  const home = mkdtempSync(path.join(tmpdir(), `tavlo-library-bench-${size}-`));
  let host = null;
  try {
    const began = performance.now();
    await generateLibrary(path.join(home, 'Documents', 'TAVLO'), size);
    const generated = performance.now() - began;
    host = await startHost(buildDir, home);
    // The first start builds the index and saves it; the later ones start from it.
    const savedIndex = path.join(home, '.local', 'share', 'io.tavlo.Tavlo', 'search-index.json');
    const first = await load(browser, host.launchUrl, { heap: false, savedIndex });
    const loads = [first];
    for (let i = 1; i < loadsFor(size); i++) loads.push(await load(browser, host.launchUrl, { heap: false }));
    const weighed = await load(browser, host.launchUrl, { heap: true });
    const readies = loads.slice(1).map((l) => l.ready);
    // A load whose index never answered counts as the slowest.
    const answered = (r) => (Number.isNaN(r) ? Infinity : r);
    return {
      size,
      generated,
      firstPaint: first.painted,
      paints: loads.slice(1).map((l) => l.painted),
      paint: median(loads.slice(1).map((l) => l.painted)),
      firstReady: answered(first.ready),
      ready: median(readies.map(answered)),
      readies,
      longest: Math.max(...loads.map((l) => l.longest)),
      longCounts: loads.map((l) => l.longCount),
      heapAfterPaint: weighed.heapAfterPaint,
      heapAfterBodies: weighed.heapAfterBodies,
    };
  } finally {
    await stopHost(host);
    rmSync(home, { recursive: true, force: true });
  }
}

const ms = (value) => (Number.isFinite(value) ? `${Math.round(value)} ms` : 'never');
const mb = (bytes) => (Number.isFinite(bytes) ? `${(bytes / 2 ** 20).toFixed(1)} MB` : '—');
const secs = (value) => `${(value / 1000).toFixed(1)} s`;

function table(rows) {
  const head = ['notes', 'generated', 'paint, first start', 'paint, later starts', 'search, first start', 'search, later starts', 'longest task', 'tasks > 50 ms', 'heap at paint', 'heap at search'];
  const cells = rows.map((r) =>
    r.error
      ? [r.size.toLocaleString('en'), `FAILED: ${r.error}`]
      : [
          r.size.toLocaleString('en'),
          secs(r.generated),
          ms(r.firstPaint),
          `${ms(r.paint)} [${r.paints.map(Math.round).join(', ')}]`,
          ms(r.firstReady),
          `${ms(r.ready)} [${r.readies.map((v) => (Number.isNaN(v) ? 'never' : Math.round(v))).join(', ')}]`,
          r.longest > 0 ? ms(r.longest) : `none > ${LONG_TASK_MS} ms`,
          r.longCounts.join(', '),
          mb(r.heapAfterPaint),
          mb(r.heapAfterBodies),
        ],
  );
  const widths = head.map((h, i) => Math.max(h.length, ...cells.filter((c) => c.length === head.length).map((c) => c[i].length)));
  const line = (c) => c.map((text, i) => (i === 0 ? text.padStart(widths[i]) : text.padEnd(widths[i]))).join('  ').trimEnd();
  return [line(head), line(widths.map((w) => '-'.repeat(w))), ...cells.map(line)].join('\n');
}

function targets(rows) {
  const done = rows.filter((r) => !r.error);
  if (done.length === 0) return [];
  const smallest = done[0];
  const largest = done[done.length - 1];
  const verdict = (met) => (met ? 'met' : 'MISSED');
  const out = [];
  if (largest !== smallest) {
    for (const [kind, key] of [['on later starts', 'paint'], ['on the first start', 'firstPaint']]) {
      const ratio = largest[key] / smallest[key];
      out.push(
        `first paint at ${largest.size.toLocaleString('en')} within ${PAINT_RATIO_TARGET}× of ${smallest.size.toLocaleString('en')} ${kind}: ` +
          `${ratio.toFixed(2)}× (${ms(largest[key])} / ${ms(smallest[key])})  ${verdict(ratio <= PAINT_RATIO_TARGET)}`,
      );
    }
  } else {
    out.push('first paint ratio: needs two sizes');
  }
  const worst = done.reduce((a, b) => (b.longest > a.longest ? b : a));
  const longTotal = done.reduce((sum, r) => sum + r.longCounts.reduce((a, b) => a + b, 0), 0);
  out.push(
    `no main-thread task over ${LONG_TASK_MS} ms while note texts stream: ` +
      (longTotal === 0
        ? `none at any size  met`
        : `${longTotal} over all loads, the longest ${ms(worst.longest)} at ${worst.size.toLocaleString('en')}  MISSED`),
  );
  for (const [kind, value] of [['on later starts (from the saved index)', largest.ready], ['on the first start', largest.firstReady]]) {
    out.push(
      `search answering at ${largest.size.toLocaleString('en')} within ${SEARCH_TARGET_MS / 1000} s ${kind}: ${ms(value)}  ` +
        verdict(value <= SEARCH_TARGET_MS),
    );
  }
  return out;
}

async function main() {
  const sizes = parseSizes(process.env.BENCH_SIZES);
  const began = performance.now();
  const browser = await launchBare();
  const rows = [];
  try {
    for (const size of sizes) {
      try {
        const row = await measureSize(browser, size);
        rows.push(row);
        console.log(`  ${size} notes measured (load average ${loadavg()[0].toFixed(1)})`);
      } catch (error) {
        rows.push({ size, error: String(error?.message ?? error).split('\n')[0] });
      }
    }
  } finally {
    await browser.close();
  }
  console.log(`== library sizes: ${sizes.join(', ')} notes, Chromium, median of ${sizes.map(loadsFor).join('/')} loads, heap from one more load (load average ${loadavg()[0].toFixed(1)})`);
  console.log(table(rows));
  for (const line of targets(rows)) console.log(line);
  console.log(`run took ${secs(performance.now() - began)}`);
  // Missed targets are reported above; only a size that could not be measured fails the run.
  if (rows.some((r) => r.error)) process.exitCode = 1;
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
