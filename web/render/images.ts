// Image sources: resolving note-relative paths to the asset route, and the image rule that applies it.
import type { MarkdownIt } from 'markdown-it';
import { assetUrl } from '../platform';
import type { RenderContext } from './context';

const SCHEME = /^[a-z]+:/i;

/**
 * The `resolveImage` of a note: relative sources (and those with one leading "/")
 * are looked up in the note's folder under `root` and turned into asset URLs;
 * schemes (a drive letter counts as one), "//" and "#" sources stay as written.
 */
export function makeImageResolver(
  root: string,
  noteDir: string,
  toUrl: (path: string) => string = assetUrl,
): (src: string) => string {
  return (src) => {
    if (!root || SCHEME.test(src) || src.startsWith('//') || src.startsWith('#')) return src;
    let decoded = src;
    try {
      decoded = decodeURI(src);
    } catch {
      // A broken escape: the source as written is the best guess.
    }
    const sep = root.includes('\\') ? '\\' : '/';
    const parts = [
      root,
      ...noteDir.split('/').filter((s) => s !== ''),
      ...decoded.split(/[/\\]/).filter((s) => s !== '' && s !== '.'),
    ];
    return toUrl(parts.join(sep));
  };
}

/** Wraps the image rule so that `src` goes through the render context's resolver. */
export function imagesPlugin(md: MarkdownIt): void {
  const original = md.renderer.rules.image!;
  md.renderer.rules.image = (tokens, idx, options, env, self) => {
    const token = tokens[idx];
    const src = token.attrGet('src');
    const resolve = (env as RenderContext | undefined)?.resolveImage;
    if (typeof src === 'string' && typeof resolve === 'function') token.attrSet('src', resolve(src));
    return original(tokens, idx, options, env, self);
  };
}
