// A bare Chromium driver for timed page loads: the DevTools protocol over a pipe,
// with only the page and runtime calls a load needs.
//
// Why not the automation library the browser tests use: it turns on network
// tracking for every page and worker it drives, and Chromium then keeps a decoded
// text copy of each response under 20 MB for the inspector, on the thread that
// reads it. The library's listing (15 MB at 50,000 notes) and its saved search
// index (19 MB) both fall under that, so each load paid 0.1–0.5 s of decoding
// no user's browser does. Loads timed here pay only for the app.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from './browser.mjs';

// What the automation library also passes for a headless run, so the two time alike: no
// throttling of pages it deems in the background, no paint held back, no browser chores.
const TIMING_ARGS = [
  '--headless',
  '--hide-scrollbars',
  '--mute-audio',
  '--disable-field-trial-config',
  '--disable-background-timer-throttling',
  '--disable-backgrounding-occluded-windows',
  '--disable-renderer-backgrounding',
  '--disable-back-forward-cache',
  '--disable-hang-monitor',
  '--disable-ipc-flooding-protection',
  '--disable-extensions',
  '--disable-default-apps',
  '--disable-breakpad',
  '--disable-popup-blocking',
  '--no-default-browser-check',
  '--allow-pre-commit-input',
  '--force-color-profile=srgb',
  '--password-store=basic',
  '--use-mock-keychain',
  '--metrics-recording-only',
  '--disable-features=PaintHolding,Translate,MediaRouter,OptimizationHints',
];

const CALL_TIMEOUT_MS = 180_000;
// How a NaN or an infinity crosses as JSON.
const ODD_NUMBER = '__number';

/** Starts Debian's Chromium for timed loads; `newPage` gives each load a fresh profile of its own. */
export async function launchBare() {
  const profile = mkdtempSync(path.join(tmpdir(), 'tavlo-bench-chromium-'));
  const child = spawn(CHROMIUM_PATH, [...CHROMIUM_ARGS, ...TIMING_ARGS, '--remote-debugging-pipe', `--user-data-dir=${profile}`, 'about:blank'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'],
  });
  const [toBrowser, fromBrowser] = [child.stdio[3], child.stdio[4]];
  const waiting = new Map();
  let lastId = 0;
  let pending = Buffer.alloc(0);
  let gone = null;
  const fail = (error) => {
    gone = error;
    for (const { reject } of waiting.values()) reject(error);
    waiting.clear();
  };
  child.once('error', fail);
  child.once('exit', (code) => fail(new Error(`chromium exited (${code})`)));
  // Messages are JSON texts, each ended by a NUL byte.
  fromBrowser.on('data', (data) => {
    pending = Buffer.concat([pending, data]);
    for (let end; (end = pending.indexOf(0)) >= 0; pending = pending.subarray(end + 1)) {
      const message = JSON.parse(pending.subarray(0, end).toString('utf8'));
      const call = message.id === undefined ? undefined : waiting.get(message.id);
      if (!call) continue;
      waiting.delete(message.id);
      if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
      else call.resolve(message.result);
    }
  });
  // A call Chromium never answers fails the run rather than hanging it.
  const send = (method, params = {}, sessionId = undefined) =>
    new Promise((resolve, reject) => {
      if (gone) return reject(gone);
      const id = ++lastId;
      const timer = setTimeout(() => {
        waiting.delete(id);
        reject(new Error(`${method}: no answer from chromium within ${CALL_TIMEOUT_MS / 1000} s`));
      }, CALL_TIMEOUT_MS);
      const settle = (done) => (value) => {
        clearTimeout(timer);
        done(value);
      };
      waiting.set(id, { resolve: settle(resolve), reject: settle(reject), method });
      toBrowser.write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
    });

  return {
    /** A page of 1360×860 in a profile of its own (as a new context of the automation library). */
    async newPage() {
      const { browserContextId } = await send('Target.createBrowserContext');
      const { targetId } = await send('Target.createTarget', { url: 'about:blank', browserContextId, newWindow: true });
      const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
      const call = (method, params) => send(method, params, sessionId);
      await call('Page.enable');
      await call('Emulation.setDeviceMetricsOverride', { width: 1360, height: 860, deviceScaleFactor: 1, mobile: false });
      // Focused as a page in front is: its frames are not held back.
      await call('Emulation.setFocusEmulationEnabled', { enabled: true });
      await call('Page.bringToFront');
      return {
        /** Runs `fn` (with `arg`) in every document of the page before its own scripts. */
        addInitScript: (fn, arg) => call('Page.addScriptToEvaluateOnNewDocument', { source: `(${fn})(${JSON.stringify(arg)});` }),
        goto: async (url) => {
          const { errorText } = await call('Page.navigate', { url });
          if (errorText) throw new Error(`navigation to ${url} failed: ${errorText}`);
        },
        /** `fn(arg)` in the page, its (awaited) result as data; NaN and the infinities come back as themselves. */
        evaluate: async (fn, arg) => {
          const expression = `(async () => JSON.stringify(await (${fn})(${JSON.stringify(arg)}), (key, value) =>
            typeof value === 'number' && !Number.isFinite(value) ? { [${JSON.stringify(ODD_NUMBER)}]: String(value) } : value))()`;
          const { result, exceptionDetails } = await call('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
          if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
          if (typeof result.value !== 'string') return undefined;
          return JSON.parse(result.value, (key, value) => (value && typeof value === 'object' && ODD_NUMBER in value ? Number(value[ODD_NUMBER]) : value));
        },
        waitForTimeout: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
        /** A protocol call on this page (the heap's, say). */
        send: call,
        close: async () => {
          await send('Target.closeTarget', { targetId });
          await send('Target.disposeBrowserContext', { browserContextId });
        },
      };
    },
    async close() {
      if (!gone) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        await send('Browser.close').catch(() => {});
        await exited;
      }
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
