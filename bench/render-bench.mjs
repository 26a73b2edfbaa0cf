// Render-time benchmark of the Markdown pipeline, in Node:
//   node bench/render-bench.mjs
// Builds the renderer for Node with Vite (into node_modules/.render-bench), then renders a
// 3 KB and a 30 KB note of everyday Markdown (headings, prose, lists, tasks, code in
// a named language and tables in every section; a formula and a callout in every tenth)
// many times, all flags on, with the highlighter and the typesetter loaded, as the preview
// does once they have arrived.
// Reports the median and 95th percentile per note, for two renders: a note shown for the first time
// (every block rendered) and the preview's render after a keystroke (the blocks the edit left alone
// come from the previous render). Target: the 30 KB note ≤ 5 ms at the median after a keystroke.
import { rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { benchNote } from './note.mjs';
import { build } from 'vite';
import { nativeFieldsPlugin } from '../scripts/native-fields.mjs';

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
      // The parser is bundled and rewritten as in the application's own build.
      plugins: [nativeFieldsPlugin()],
      ssr: { noExternal: ['markdown-it'] },
      build: {
        ssr: true,
        outDir: out,
        emptyOutDir: true,
        rollupOptions: {
          input: { renderer: 'render/renderer.ts', blocks: 'render/blocks.ts', libs: 'render/libs.ts', context: 'render/context.ts' },
          output: { format: 'es', entryFileNames: '[name].mjs' },
        },
      },
    });
    const load = (name) => import(pathToFileURL(path.join(out, `${name}.mjs`)).href);
    const [{ renderMarkdown }, { renderBlocks }, libs, { featureFlags }] = await Promise.all(
      ['renderer', 'blocks', 'libs', 'context'].map(load),
    );
    await Promise.all([libs.loadHighlighter(), libs.loadTypesetter()]);
    const flags = featureFlags(true, true, true);
    const ctx = { resolveImage: (src) => src, lineNumbers: false };

    // One typed letter at a spread of places: each run's text differs from the one before by one character.
    const typed = (body, run) => {
      const at = Math.floor(((run * 7919) % 1000) / 1000 * body.length);
      return body.slice(0, at) + 'x' + body.slice(at);
    };
    const measure = (render) => {
      for (let i = 0; i < WARMUP; i++) render(i);
      const times = [];
      for (let i = 0; i < RUNS; i++) {
        const start = performance.now();
        render(WARMUP + i);
        times.push(performance.now() - start);
      }
      return times;
    };

    // Figures from a busy machine are not comparable: say how busy it was.
    console.log(`== render: all flags on, ${RUNS} runs per note (load average ${loadavg()[0].toFixed(1)})`);
    for (const size of [3_000, 30_000]) {
      const body = note(size);
      const kb = `${(body.length / 1000).toFixed(1)} KB note`;
      const cold = measure(() => renderMarkdown(body, flags, true, ctx));
      console.log(`${kb}, shown first: median ${quantile(cold, 0.5).toFixed(2)} ms, p95 ${quantile(cold, 0.95).toFixed(2)} ms`);
      let text = body;
      const edited = measure((run) => {
        text = typed(text, run);
        renderBlocks(text, flags, true, ctx);
      });
      const median = quantile(edited, 0.5);
      const target = size >= 30_000 ? `  target median ≤ ${TARGET_MS} ms${median > TARGET_MS ? '  (MISSED)' : ''}` : '';
      console.log(`${kb}, after a keystroke: median ${median.toFixed(2)} ms, p95 ${quantile(edited, 0.95).toFixed(2)} ms${target}`);
    }
  } finally {
    if (!process.env.KEEP) rmSync(out, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
