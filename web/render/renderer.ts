// The configured Markdown renderers (one per flag combination) and the one-call render.
import markdownIt, { type MarkdownIt } from 'markdown-it';
import { full as emojiPlugin } from 'markdown-it-emoji';
import { calloutsPlugin } from './callouts';
import { renderCodeBlock } from './codeblock';
import { flagKey, type FeatureFlags, type RenderContext } from './context';
import { diagramPlaceholder } from './diagrams';
import { imagesPlugin } from './images';
import { mathPlugin } from './math';
import { markTaskItems } from './tasks';

const renderers = new Map<string, MarkdownIt>();

function fencesPlugin(mermaid: boolean) {
  return (md: MarkdownIt): void => {
    md.renderer.rules.fence = (tokens, idx, _options, env) => {
      const token = tokens[idx];
      if (mermaid && token.info.trim().toLowerCase() === 'mermaid') return diagramPlaceholder(token.content);
      return renderCodeBlock(token.content, token.info, (env as RenderContext | undefined) ?? {});
    };
    md.renderer.rules.code_block = (tokens, idx, _options, env) =>
      renderCodeBlock(tokens[idx].content, '', (env as RenderContext | undefined) ?? {});
  };
}

/** The renderer for `flags`, built on first use and kept for the page's lifetime. */
export function getRenderer(flags: FeatureFlags): MarkdownIt {
  const key = flagKey(flags);
  const cached = renderers.get(key);
  if (cached) return cached;
  const md = markdownIt('default', { html: false, linkify: true, breaks: false });
  // The order matters: see each rule's position in its chain.
  md.use(calloutsPlugin);
  md.use(imagesPlugin);
  if (flags.emoji) md.use(emojiPlugin);
  if (flags.math) md.use(mathPlugin);
  md.use(fencesPlugin(flags.mermaid));
  renderers.set(key, md);
  return md;
}

/** A note body as HTML; `interactive` is true for the preview, false for exports. */
export function renderMarkdown(body: string, flags: FeatureFlags, interactive = true, ctx: RenderContext = {}): string {
  const html = getRenderer(flags).render(body, { ...ctx, interactive });
  return markTaskItems(html, interactive);
}
