// Rendering a note as its top-level blocks, each kept from the previous render while its source
// lines (and everything else it depends on) stay the same. A keystroke then re-renders one block
// instead of the whole note, and the preview replaces only the elements of the blocks that changed.
import type { MarkdownIt, StateCore, Token } from 'markdown-it';
import type { FeatureFlags, RenderContext } from './context';
import { flagKey } from './context';
import { libraryVersion } from './libs';
import { getRenderer } from './renderer';
import { markTasksFrom } from './tasks';

type CoreRule = (state: StateCore) => unknown;
interface NamedRule {
  name: string;
  enabled: boolean;
  fn: CoreRule;
}

/** The core chain of a renderer split after block parsing: the rest runs per block. */
interface Chains {
  head: CoreRule[];
  tail: CoreRule[];
}

const chains = new WeakMap<MarkdownIt, Chains>();

function chainsOf(md: MarkdownIt): Chains {
  let found = chains.get(md);
  if (!found) {
    // The ruler keeps its rules by name only in this field; the renderer's version is pinned.
    const rules = (md.core.ruler as unknown as { __rules__: NamedRule[] }).__rules__.filter((r) => r.enabled);
    const cut = rules.findIndex((r) => r.name === 'block') + 1;
    if (cut === 0) throw new Error('renderer without a block rule');
    found = { head: rules.slice(0, cut).map((r) => r.fn), tail: rules.slice(cut).map((r) => r.fn) };
    chains.set(md, found);
  }
  return found;
}

/** What a block's HTML depends on besides its own lines. */
interface Cache {
  resolveImage: RenderContext['resolveImage'];
  signature: string;
  blocks: Map<string, string>;
}

// One cache per renderer and kind of render (preview or export), holding the last render's blocks.
const caches = new Map<string, Cache>();

/** Index of the token after the top-level block starting at `from`. */
function blockEnd(tokens: Token[], from: number): number {
  let depth = 0;
  let i = from;
  do {
    depth += tokens[i].nesting;
    i += 1;
  } while (depth > 0 && i < tokens.length);
  return i;
}

/** Offsets where each line of `src` starts, and one past its end. */
function lineStarts(src: string): number[] {
  const starts = [0];
  for (let at = src.indexOf('\n'); at !== -1; at = src.indexOf('\n', at + 1)) starts.push(at + 1);
  starts.push(src.length + 1);
  return starts;
}

/**
 * The HTML of each top-level block of `body`; joined, exactly `renderMarkdown`'s output.
 * Blocks whose source lines are unchanged since the last call come from the cache.
 */
export function renderBlocks(body: string, flags: FeatureFlags, interactive = true, ctx: RenderContext = {}): string[] {
  const md = getRenderer(flags);
  const env = { ...ctx, interactive };
  const { head, tail } = chainsOf(md);
  const state = new md.core.State(body, md, env);
  for (const rule of head) rule(state);

  // Reference definitions are shared by the whole note: a change to them renews every block.
  const refs = (env as { references?: object }).references;
  const signature = [ctx.lineNumbers ? 1 : 0, libraryVersion(), refs ? JSON.stringify(refs) : ''].join('\u0000');
  const slot = flagKey(flags) + (interactive ? 'i' : 'x');
  const previous = caches.get(slot);
  const reusable = previous && previous.signature === signature && previous.resolveImage === ctx.resolveImage;
  const kept = reusable ? previous.blocks : new Map<string, string>();
  const next = new Map<string, string>();

  const src = state.src;
  const starts = lineStarts(src);
  const tokens = state.tokens;
  const out: string[] = [];
  let tasks = 0;
  for (let i = 0; i < tokens.length; ) {
    const end = blockEnd(tokens, i);
    const map = tokens[i].map;
    const key = map ? src.slice(starts[Math.min(map[0], starts.length - 1)], starts[Math.min(map[1], starts.length - 1)]) : null;
    let html = key === null ? undefined : (kept.get(key) ?? next.get(key));
    if (html === undefined) {
      const part = new md.core.State(src, md, env);
      part.tokens = tokens.slice(i, end);
      for (const rule of tail) rule(part);
      html = md.renderer.render(part.tokens, md.options, env);
    }
    if (key !== null) next.set(key, html);
    const marked = markTasksFrom(html, interactive, tasks);
    tasks += marked.count;
    out.push(marked.html);
    i = end;
  }
  caches.set(slot, { resolveImage: ctx.resolveImage, signature, blocks: next });
  return out;
}
