/// <reference types="vitest/config" />
// Build, dev server and unit tests of the front end (sources in web/).
//
// Dev server against a running host:
//   1. start the host in browser mode:   build/tavlo --browser --port 8765
//   2. open the launch address it prints (http://127.a.b.c:8765/?launch=...) once in your
//      browser: this sets the host's access cookie for its address 127.a.b.c
//   3. TAVLO_HOST=http://127.a.b.c:8765 npm run dev -- --host 127.a.b.c, then open
//      http://127.a.b.c:5173 (the same address). Cookies belong to a host name, not to a
//      port, so the browser sends the host's cookie to the dev server serving under that
//      name; the proxy below passes it on and presents the requests as the host's own (Host
//      and Origin rewritten), which the host requires.
import { randomBytes } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin, type ProxyOptions } from 'vite';
import react from '@vitejs/plugin-react';
import { nativeFieldsPlugin } from './scripts/native-fields.mjs';
import { parseSlicesPlugin } from './scripts/parse-slices.mjs';
import { fontPreloadPlugin } from './scripts/font-preload.mjs';

const hostTarget = process.env.TAVLO_HOST?.replace(/\/+$/, '');

function hostProxy(target: string): ProxyOptions {
  return {
    target,
    changeOrigin: true,
    configure(proxy) {
      proxy.on('proxyReq', (req) => {
        if (req.getHeader('origin') !== undefined) req.setHeader('origin', target);
      });
    },
  };
}

// The listing worker is built to a fixed address (no content hash): index.html
// starts it before the page's own scripts, whose names it cannot know.
function listingWorker(): Plugin {
  return {
    name: 'listing-worker',
    apply: 'build',
    buildStart() {
      this.emitFile({
        type: 'chunk',
        id: fileURLToPath(new URL('./web/app/library.worker.ts', import.meta.url)),
        fileName: 'listing-worker.js',
      });
    },
  };
}

export default defineConfig({
  root: 'web',
  // Names this build: the host hands back what the listing worker made of a head
  // (its record) only to the same build, since another may read heads otherwise.
  define: { __TAVLO_BUILD__: JSON.stringify(randomBytes(6).toString('hex')) },
  // Keep Vite's and Vitest's caches with the packages, not inside the sources.
  cacheDir: '../node_modules/.vite',
  plugins: [react(), listingWorker(), nativeFieldsPlugin(), parseSlicesPlugin(), fontPreloadPlugin()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The listing worker loads its reader after sending its request; a worker has no
    // document to preload anything into, so that import names none.
    modulePreload: { resolveDependencies: (_file, deps, { hostId }) => (hostId.endsWith('listing-worker.js') ? [] : deps) },
  },
  server: {
    host: '127.0.0.1',
    strictPort: true,
    proxy: hostTarget ? { '/ipc': hostProxy(hostTarget), '/asset': hostProxy(hostTarget) } : undefined,
  },
  test: {
    // The front end's tests, and those of the build's own steps.
    dir: fileURLToPath(new URL('.', import.meta.url)),
    include: ['web/**/*.test.{ts,tsx}', 'scripts/**/*.test.ts'],
    environment: 'node',
    // The math style sheet is read as text by the HTML export: keep its content in tests.
    css: { include: [/katex\.min\.css/] },
  },
});
