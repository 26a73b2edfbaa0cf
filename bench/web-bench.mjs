// Front-end benchmark on a 10,000-note library, in Debian's Chromium against
// the real host in browser mode:
//   node bench/web-bench.mjs <build-dir>
// Reports
//   - first paint: navigation start to the first frame painted after the
//     workspace committed with its loaded library (the app's `tavlo:workspace`
//     mark, read after a double requestAnimationFrame), median of a few loads;
//   - one title edit: main-thread time from keydown until the next frame has
//     been rendered, minus the idle wait for that frame, median and 95th
//     percentile over 50 keystrokes; the keydown-to-next-frame latency too;
//   - the same for typing in the editor, with a 30 KB note open;
//   - in the Split view, keydown in the editor until the preview shows the new
//     text (its HTML replaced, and the next frame rendered), median and p95;
//   - whether the diagram library was fetched while only notes without diagrams
//     were shown (it must not be), and that a note with a diagram does fetch it;
//   - search: start to the index's first answer (on the first start, and from
//     the index that start saved), the page's time spent on
//     index upkeep per keystroke, and palette query latency for a few kinds of query;
//   - outside changes: a window focus with nothing changed (whole-library reads
//     and main-thread time), and 1,000 notes rewritten on disk at once (time
//     until the list shows them, and in how many frames the list changed).
// The timed loads run in the bare driver of cdp.mjs (the automation library's network
// tracking would add its own decoding of the large answers to each); the interactions
// after them, in the automation library.
// Targets: focus <= 20 ms and no listing; 1,000 outside changes shown <= 1 s, drawn once;
// first paint <= 1000 ms; an edit <= 16 ms at p95; search ready <= 4 s (1.5 s from a saved index);
// upkeep <= 2 ms at p95; queries of three or more letters <= 30 ms at p95.
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from '@playwright/test';
import {
  CHROMIUM_ARGS,
  CHROMIUM_PATH,
  fmt,
  generateLibrary,
  quantile,
  startHost,
  stopHost,
  watchFirstPaint,
  waitInPage,
  withoutLaunchScreen,
  chromiumIdle,
} from './browser.mjs';
import { launchBare } from './cdp.mjs';
import { benchNote } from './note.mjs';

// BENCH_NOTES=<n> measures another size (a small one shows the fixed start-up cost).
const NOTES = Number(process.env.BENCH_NOTES ?? 10_000);
const LOADS = 3;
const EDITS = 50;
const FIRST_PAINT_TARGET_MS = 1000;
const EDIT_TARGET_MS = 16;

const buildDir = path.resolve(process.argv[2] ?? 'build');

async function firstPaint(browser, launchUrl) {
  const page = await browser.newPage();
  await withoutLaunchScreen(page);
  await page.addInitScript(watchFirstPaint);
  // Through the launch address, as a user enters (it sets the cookie and redirects to the page).
  // Started once the browser's own work for the new window is done: the app is what is timed.
  await chromiumIdle();
  await page.goto(launchUrl);
  await waitInPage(page, () => typeof window.__tavloPainted === 'number');
  const result = await page.evaluate(() => {
    // Read by a worker, the listing's own request is not among the page's resources.
    const listing = performance.getEntriesByType('resource').find((e) => e.name.endsWith('/ipc/list_all'));
    return {
      painted: window.__tavloPainted,
      mark: performance.getEntriesByName('tavlo:workspace')[0].startTime,
      listed: performance.getEntriesByName('tavlo:listing')[0]?.startTime ?? NaN,
      listAllStart: listing?.startTime ?? NaN,
      listAllFirstByte: listing?.responseStart ?? NaN,
      listAllEnd: listing?.responseEnd ?? NaN,
      cards: document.querySelectorAll('.note-card').length,
    };
  });
  return { page, result };
}

// The page the interactions below are measured on, in the automation library
// (for its keyboard and its view of requests); its load is not timed.
async function interactivePage(browser, launchUrl) {
  const context = await browser.newContext({ viewport: { width: 1360, height: 860 } });
  await withoutLaunchScreen(context);
  const page = await context.newPage();
  await page.addInitScript(watchFirstPaint);
  await page.goto(launchUrl);
  await waitInPage(page, () => typeof window.__tavloPainted === 'number');
  await searchReady(page);
  return { page, context };
}

// Installs the per-keystroke timing in the page: keydown (capture, first) →
// the input handled (the app's listeners and React's commit are done) → the
// next frame's callbacks start → that frame rendered (a task queued from it).
function installEditProbe() {
  window.__edits = [];
  let current = null;
  addEventListener(
    'keydown',
    (event) => {
      current = { start: event.timeStamp, handlerStart: performance.now() };
    },
    true,
  );
  addEventListener('input', () => {
    const edit = current;
    if (!edit) return;
    current = null;
    queueMicrotask(() => {
      edit.handled = performance.now();
      requestAnimationFrame(() => {
        edit.frame = performance.now();
        setTimeout(() => {
          edit.rendered = performance.now();
          window.__edits.push(edit);
        }, 0);
      });
    });
  });
}

// A pinned 30 KB note of the kinds of Markdown people write: it opens first.
function longNote() {
  const parts = [benchNote(30_000)];
  const now = '2030-01-01T00:00:00';
  return `---\ntitle: Long note\nstatus: active\ntags: []\npinned: true\ncreated: ${now}\nupdated: ${now}\n---\n\n${parts.join('\n')}\n`;
}

async function typing(page, field, key) {
  await field.click();
  await page.keyboard.press(key);
  await page.evaluate(installEditProbe);
  // Warm-up keystrokes are not counted.
  for (let i = 0; i < 5; i++) await page.keyboard.type('w', { delay: 0 });
  await page.waitForTimeout(300);
  await page.evaluate(() => (window.__edits = []));
  for (let i = 0; i < EDITS; i++) {
    await page.keyboard.type(String.fromCharCode(97 + (i % 26)));
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 20))));
  }
  await waitInPage(page, (n) => window.__edits.length >= n, EDITS, { every: 10 });
  const edits = await page.evaluate(() => window.__edits);
  return {
    busy: edits.map((e) => e.handled - e.start + (e.rendered - e.frame)),
    latency: edits.map((e) => e.rendered - e.start),
  };
}

// Start to the search index's first answer (the app's `tavlo:search-ready`
// mark), and the page's time spent keeping the index after each keystroke.
async function searchReady(page) {
  await waitInPage(page, () => performance.getEntriesByName('tavlo:search-ready').length > 0, null, { timeout: 120_000, every: 100 });
  return page.evaluate(() => performance.getEntriesByName('tavlo:search-ready')[0].startTime);
}

function upkeepTimes(page) {
  return page.evaluate(() => performance.getEntriesByName('tavlo:index-upkeep').map((e) => e.duration));
}

// Palette query latency: from setting the field's text to the first note row
// on screen (the "NOTES" heading), each query typed into an emptied field.
async function queryLatency(page, queries, rounds) {
  await page.keyboard.press('Control+k');
  const times = {};
  for (const [name, query] of queries) {
    times[name] = [];
    for (let i = 0; i < rounds; i++) {
      const ms = await page.evaluate(
        (text) =>
          new Promise((resolve, reject) => {
            const input = document.querySelector('.search-palette input');
            const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
            set.call(input, '');
            input.dispatchEvent(new Event('input', { bubbles: true }));
            requestAnimationFrame(() => {
              const list = document.querySelector('.search-palette .palette-list');
              const start = performance.now();
              const found = () => list.querySelector('.palette-section')?.textContent === 'NOTES';
              const observer = new MutationObserver(() => {
                if (!found()) return;
                observer.disconnect();
                resolve(performance.now() - start);
              });
              observer.observe(list, { childList: true, subtree: true, characterData: true });
              set.call(input, text);
              input.dispatchEvent(new Event('input', { bubbles: true }));
              setTimeout(() => reject(new Error(`no hits for ${text}`)), 10_000);
            });
          }),
        query,
      );
      times[name].push(ms);
    }
  }
  await page.keyboard.press('Escape');
  return times;
}

const QUERIES = [
  ['one letter', 'a'],
  ['short (3 letters)', 'syn'],
  // One letter wrong: within the fuzzy distance of a six-letter word (a swap of two letters is two edits).
  ['fuzzy', 'edotor'],
  ['multi-word', 'sync editor backup'],
  ['Arabic', 'ملاحظه'],
];
const QUERY_TARGET_MS = 30;
const SEARCH_READY_TARGET_MS = 4000;
const SAVED_READY_TARGET_MS = 1500;
const UPKEEP_TARGET_MS = 2;

// Keystrokes in the editor with the preview beside it: keydown → the preview's
// HTML replaced → the frame after it rendered.
async function typingWithPreview(page) {
  await page.getByRole('group', { name: 'View mode' }).getByRole('button', { name: 'Split' }).click();
  await page.locator('.preview').waitFor();
  await page.getByRole('textbox', { name: 'Note text' }).click();
  await page.keyboard.press('Control+End');
  await page.waitForTimeout(500);
  await page.evaluate(() => {
    window.__previews = [];
    let start = null;
    addEventListener('keydown', (event) => (start = event.timeStamp), true);
    new MutationObserver(() => {
      if (start === null) return;
      const began = start;
      start = null;
      const updated = performance.now();
      requestAnimationFrame(() => setTimeout(() => window.__previews.push({ began, updated, rendered: performance.now() }), 0));
    }).observe(document.querySelector('.preview-pane'), { childList: true, subtree: true });
  });
  for (let i = 0; i < EDITS; i++) {
    await page.keyboard.type(String.fromCharCode(97 + (i % 26)));
    await waitInPage(page, (n) => window.__previews.length >= n, i + 1, { timeout: 10_000, every: 10 });
  }
  const previews = await page.evaluate(() => window.__previews);
  return previews.map((p) => p.rendered - p.began);
}

// A focus with nothing changed must read nothing: whole-library reads counted
// (the worker's too), main-thread time of the handler and of long tasks after it.
async function focusWithoutChanges(context, page) {
  let listings = 0;
  const count = (request) => request.url().endsWith('/ipc/list_all') && listings++;
  context.on('request', count);
  const times = await page.evaluate(async () => {
    let long = 0;
    const observer = new PerformanceObserver((list) => list.getEntries().forEach((e) => (long += e.duration)));
    observer.observe({ type: 'longtask' });
    const start = performance.now();
    window.dispatchEvent(new Event('focus'));
    const handler = performance.now() - start;
    await new Promise((r) => setTimeout(r, 1000));
    observer.disconnect();
    return { handler, long };
  });
  context.off('request', count);
  return { ...times, listings };
}

function noteFiles(dir, rel = '') {
  const out = [];
  for (const entry of readdirSync(path.join(dir, rel), { withFileTypes: true })) {
    if (entry.name.startsWith('.')) continue;
    const child = rel ? `${rel}/${entry.name}` : entry.name;
    if (entry.isDirectory()) out.push(...noteFiles(dir, child));
    else if (entry.name.endsWith('.md')) out.push(child);
  }
  return out;
}

// 1,000 notes rewritten at once by another program, the cards on screen among
// them: from the first write until every card on screen shows its new title,
// and the number of frames in which the list changed meanwhile.
async function outsideBurst(page, root) {
  const shown = await page.evaluate(() => [...document.querySelectorAll('.note-card')].map((card) => card.dataset.rel));
  const rels = [...new Set([...shown.filter((rel) => rel !== 'long-note.md'), ...noteFiles(root)])].filter((rel) => rel !== 'long-note.md').slice(0, 1000);
  const visible = shown.filter((rel) => rels.includes(rel));
  const done = page.evaluate(
    (wanted) =>
      new Promise((resolve) => {
        let frames = 0;
        let marked = false;
        const list = document.querySelector('.note-list');
        const check = () => wanted.every((rel) => document.querySelector(`.note-card[data-rel="${CSS.escape(rel)}"]`)?.textContent?.includes('Pulled'));
        const observer = new MutationObserver(() => {
          if (!marked) {
            marked = true;
            requestAnimationFrame(() => (frames++, (marked = false)));
          }
          if (check() && !window.__pulledAt) window.__pulledAt = performance.timeOrigin + performance.now();
        });
        observer.observe(list, { childList: true, subtree: true, characterData: true });
        const give = () => {
          if (!window.__pulledAt) return setTimeout(give, 50);
          setTimeout(() => (observer.disconnect(), resolve({ at: window.__pulledAt, frames })), 1500);
        };
        give();
      }),
    visible,
  );
  await new Promise((r) => setTimeout(r, 200));
  const start = Date.now();
  rels.forEach((rel, i) => {
    const file = path.join(root, rel);
    writeFileSync(file, readFileSync(file, 'utf8').replace(/^title: .*$/m, `title: Pulled ${i}`));
  });
  const written = Date.now() - start;
  const { at, frames } = await done;
  const applied = await page.evaluate(() => performance.getEntriesByName('tavlo:outside-apply').map((e) => e.duration));
  return { notes: rels.length, visible: visible.length, written, shownAfter: at - start, frames, applied };
}

const diagramLibraryFetched = (page) =>
  page.evaluate(() => performance.getEntriesByType('resource').some((e) => /\/mermaid[.-][^/]*\.js$/.test(new URL(e.name).pathname)));

async function main() {
  const home = mkdtempSync(path.join(tmpdir(), 'tavlo-web-bench-'));
  let host = null;
  let browser = null;
  let bare = null;
  try {
    const root = path.join(home, 'Documents', 'TAVLO');
    await generateLibrary(root, NOTES);
    writeFileSync(path.join(root, 'long-note.md'), longNote());
    host = await startHost(buildDir, home);
    bare = await launchBare();

    const loads = [];
    let last = null;
    // The first start builds the search index and saves it (the page stays until it has); the later ones start from it.
    let firstReady = NaN;
    const savedIndex = path.join(home, '.local', 'share', 'io.tavlo.Tavlo', 'search-index.json');
    for (let i = 0; i < LOADS; i++) {
      if (last) await last.page.close();
      const began = Date.now();
      last = await firstPaint(bare, host.launchUrl);
      loads.push(last.result);
      if (i === 0) {
        firstReady = await searchReady(last.page);
        const saved = () => existsSync(savedIndex) && statSync(savedIndex).mtimeMs >= began;
        for (const until = Date.now() + 120_000; !saved(); await last.page.waitForTimeout(200)) {
          if (Date.now() > until) throw new Error('the search index was never saved');
        }
      }
    }
    const paints = loads.map((l) => l.painted);
    const median = quantile(paints, 0.5);
    const typical = loads.find((l) => l.painted === median);
    // Figures from a busy machine are not comparable: say how busy it was.
    console.log(`== web: ${NOTES} notes, Chromium, ${LOADS} loads (load average ${loadavg()[0].toFixed(1)})`);
    console.log(`first paint (navigation start → workspace painted): median ${fmt(median)}  [${paints.map(fmt).join(', ')}]  target ≤ ${FIRST_PAINT_TARGET_MS} ms`);
    console.log(
      `  ${Number.isNaN(typical.listAllStart) ? 'list_all read by the worker' : `list_all sent at ${fmt(typical.listAllStart)}, first byte ${fmt(typical.listAllFirstByte)}, last byte ${fmt(typical.listAllEnd)}`}; listing in the page at ${fmt(typical.listed)}; workspace committed at ${fmt(typical.mark)}; ${typical.cards} cards in the DOM`,
    );

    const ready = await searchReady(last.page);
    await last.page.close();
    console.log(`search ready (navigation start → index answers), first start: ${fmt(firstReady)}  target ≤ ${SEARCH_READY_TARGET_MS} ms`);
    console.log(`search ready, from the saved index: ${fmt(ready)}  target ≤ ${SAVED_READY_TARGET_MS} ms`);
    await bare.close();
    bare = null;
    browser = await chromium.launch({ executablePath: CHROMIUM_PATH, args: CHROMIUM_ARGS });
    last = await interactivePage(browser, host.launchUrl);
    // A query that finds nothing is reported, and the figures after it are still taken.
    try {
      const latency = await queryLatency(last.page, QUERIES, 20);
      for (const [name, times] of Object.entries(latency)) {
        console.log(`palette query, ${name}: median ${fmt(quantile(times, 0.5))}, p95 ${fmt(quantile(times, 0.95))}${name === 'one letter' ? '' : `  target p95 ≤ ${QUERY_TARGET_MS} ms`}`);
      }
    } catch (error) {
      console.log(`palette queries FAILED: ${error.message.split('\n')[0]}`);
      await last.page.keyboard.press('Escape');
    }

    const upkeepBefore = (await upkeepTimes(last.page)).length;
    const edits = await typing(last.page, last.page.getByRole('textbox', { name: 'Title' }), 'End');
    console.log(`title edit, main-thread time over ${EDITS} keystrokes: median ${fmt(quantile(edits.busy, 0.5))}, p95 ${fmt(quantile(edits.busy, 0.95))}  target p95 ≤ ${EDIT_TARGET_MS} ms`);
    console.log(`title edit, keydown → next frame rendered: median ${fmt(quantile(edits.latency, 0.5))}, p95 ${fmt(quantile(edits.latency, 0.95))}`);
    const upkeep = (await upkeepTimes(last.page)).slice(upkeepBefore);
    console.log(`index upkeep per keystroke, main-thread time over ${upkeep.length} batches: median ${fmt(quantile(upkeep, 0.5))}, p95 ${fmt(quantile(upkeep, 0.95))}  target p95 ≤ ${UPKEEP_TARGET_MS} ms`);
    const keys = await typing(last.page, last.page.getByRole('textbox', { name: 'Note text' }), 'Control+End');
    console.log(`editor keystroke (30 KB note), main-thread time: median ${fmt(quantile(keys.busy, 0.5))}, p95 ${fmt(quantile(keys.busy, 0.95))}  target p95 ≤ ${EDIT_TARGET_MS} ms`);
    console.log(`editor keystroke, keydown → next frame rendered: median ${fmt(quantile(keys.latency, 0.5))}, p95 ${fmt(quantile(keys.latency, 0.95))}`);
    const previews = await typingWithPreview(last.page);
    console.log(`editor keystroke → preview updated (Split, 30 KB note): median ${fmt(quantile(previews, 0.5))}, p95 ${fmt(quantile(previews, 0.95))}`);
    const diagramsBefore = await diagramLibraryFetched(last.page);
    await last.page.getByRole('textbox', { name: 'Note text' }).click();
    await last.page.keyboard.press('Control+End');
    await last.page.keyboard.type('\n\n```mermaid\ngraph TD\n  A-->B\n');
    await last.page.locator('.preview .mermaid-block svg').waitFor({ timeout: 30_000 });
    const after = await diagramLibraryFetched(last.page);
    console.log(`diagram library fetched: ${diagramsBefore ? 'YES' : 'no'} while showing notes without diagrams; ${after ? 'yes' : 'NO'} once a diagram is shown`);
    // Last: the burst rewrites a tenth of the library, which the figures above must not see.
    const focus = await focusWithoutChanges(last.context, last.page);
    console.log(`focus with nothing changed: ${focus.listings} whole-library reads, handler ${fmt(focus.handler)}, long tasks in the next second ${fmt(focus.long)}  target: no read, ≤ 20 ms`);
    const burst = await outsideBurst(last.page, root);
    console.log(`${burst.notes} notes rewritten outside (writing took ${fmt(burst.written)}): the ${burst.visible} cards on screen show them after ${fmt(burst.shownAfter)}, the list changed in ${burst.frames} frame(s)  target ≤ 1000 ms, drawn once`);
    console.log(`  the page's time applying them: ${burst.applied.map(fmt).join(', ')} over ${burst.applied.length} burst(s)`);
    await last.context.close();
  } finally {
    await browser?.close();
    await bare?.close();
    await stopHost(host);
    rmSync(home, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
