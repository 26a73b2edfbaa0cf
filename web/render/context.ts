// The values one render reads: feature flags (which renderer) and the render context (per call).

/** Which optional syntaxes the renderer knows. The same record object is kept while the values stay. */
export interface FeatureFlags {
  readonly mermaid: boolean;
  readonly math: boolean;
  readonly emoji: boolean;
}

/** Per-call options, handed to markdown-it as the render environment. */
export interface RenderContext {
  /** Maps an image source as written (after the library's URL normalisation) to the URL to load. */
  resolveImage?: (src: string) => string;
  /** Code blocks get a line-number gutter. */
  lineNumbers?: boolean;
  /** Preview (true): copy buttons and clickable tasks. Export (false): neither. */
  interactive?: boolean;
}

const flagRecords = new Map<string, FeatureFlags>();

/** The cache key of a flag combination: mermaid, math, emoji, each "1" or "0". */
export function flagKey(flags: FeatureFlags): string {
  return (flags.mermaid ? '1' : '0') + (flags.math ? '1' : '0') + (flags.emoji ? '1' : '0');
}

/** One frozen record per combination, so callers holding flags compare by identity. */
export function featureFlags(mermaid: boolean, math: boolean, emoji: boolean): FeatureFlags {
  const flags = { mermaid, math, emoji };
  const key = flagKey(flags);
  let record = flagRecords.get(key);
  if (!record) {
    record = Object.freeze(flags);
    flagRecords.set(key, record);
  }
  return record;
}
