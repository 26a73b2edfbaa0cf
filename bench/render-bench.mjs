// Render-time benchmark of the Markdown pipeline, in Node:
//   node bench/render-bench.mjs
// Builds the renderer for Node with Vite (into node_modules/.render-bench), then renders a
// 3 KB and a 30 KB note of everyday Markdown (headings, prose, lists, tasks, code in
// a named language and tables in every section; a formula and a callout in every tenth)
// many times, all flags on, with the highlighter and the typesetter loaded, as the preview
// does once they have arrived.
// Reports the median and 95th percentile per note. Target: the 30 KB note ≤ 5 ms at the median.
import { rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { benchNote } from './note.mjs';
import { build } from 'vite';

const TARGET_MS = 5;
const RUNS = 200;
const WARMUP = 30;
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

const note = benchNote;

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.max(0, Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1))];
}

async function main() {
  // Inside the checkout, so that the bundle finds its packages in node_modules.
  const out = path.join(repo, 'node_modules', '.render-bench');
  try {
    await build({
      configFile: false,
      root: path.join(repo, 'web'),
      logLevel: 'warn',
      build: {
        ssr: true,
        outDir: out,
        emptyOutDir: true,
        rollupOptions: {
          input: { renderer: 'render/renderer.ts', libs: 'render/libs.ts', context: 'render/context.ts' },
          output: { format: 'es', entryFileNames: '[name].mjs' },
        },
      },
    });
    const load = (name) => import(pathToFileURL(path.join(out, `${name}.mjs`)).href);
    const [{ renderMarkdown }, libs, { featureFlags }] = await Promise.all([load('renderer'), load('libs'), load('context')]);
    await Promise.all([libs.loadHighlighter(), libs.loadTypesetter()]);
    const flags = featureFlags(true, true, true);
    const ctx = { resolveImage: (src) => src, lineNumbers: false };

    // Figures from a busy machine are not comparable: say how busy it was.
    console.log(`== render: renderMarkdown, all flags on, ${RUNS} runs per note (load average ${loadavg()[0].toFixed(1)})`);
    for (const size of [3_000, 30_000]) {
      const body = note(size);
      for (let i = 0; i < WARMUP; i++) renderMarkdown(body, flags, true, ctx);
      const times = [];
      for (let i = 0; i < RUNS; i++) {
        const start = performance.now();
        renderMarkdown(body, flags, true, ctx);
        times.push(performance.now() - start);
      }
      const median = quantile(times, 0.5);
      const target = size >= 30_000 ? `  target median ≤ ${TARGET_MS} ms${median > TARGET_MS ? '  (MISSED)' : ''}` : '';
      console.log(`${(body.length / 1000).toFixed(1)} KB note: median ${median.toFixed(2)} ms, p95 ${quantile(times, 0.95).toFixed(2)} ms${target}`);
    }
  } finally {
    if (!process.env.KEEP) rmSync(out, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
