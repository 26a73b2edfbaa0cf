// The style sheet written into every exported HTML page: a light page that stands on its own,
// with the same classes the renderer puts out (code boxes, callouts, tasks, diagrams, math).

export const EXPORT_STYLE = [
  ':root{color-scheme:light}',
  'body{margin:0;background:#fff;color:#111;font:16px/1.75 "Segoe UI",system-ui,"IBM Plex Sans Arabic",sans-serif}',
  'main{max-width:780px;margin:48px auto;padding:0 24px}',
  'h1.note-title{font-size:34px;letter-spacing:-0.02em;margin:0 0 6px}',
  '.note-meta{color:#666;font-size:13px;margin-bottom:28px}',
  'h1,h2,h3{line-height:1.25;letter-spacing:-0.01em}',
  'p,li,h1,h2,h3,h4,blockquote,td,th{unicode-bidi:plaintext}',
  'a{color:#0b57d0}',
  'code{font-family:"Cascadia Code",Consolas,monospace;font-size:0.88em;background:#f2f2f0;padding:2px 6px;border-radius:6px}',
  'pre{background:#f6f6f4;border:1px solid #e6e6e3;border-radius:12px;padding:14px 16px;overflow-x:auto;direction:ltr}',
  'pre code{background:none;padding:0;font-size:13px}',
  '.code-lang{display:block;font-size:11px;letter-spacing:0.08em;text-transform:uppercase;color:#888;margin-bottom:6px}',
  'blockquote{margin:1em 0;padding:8px 16px;border-left:3px solid #d9d9d6;color:#444;background:#fafaf9;border-radius:0 10px 10px 0}',
  'table{border-collapse:collapse}',
  'th,td{border:1px solid #ddd;padding:6px 12px}',
  'img{max-width:100%}',
  'li.task{list-style:none;margin-left:-1.3em}',
  'li.task.checked span{color:#888;text-decoration:line-through}',
  '.mermaid-block{text-align:center;margin:1.2em 0}',
  '.mermaid-block svg{max-width:100%;height:auto}',
  '.math-block{overflow-x:auto;margin:1em 0}',
  '.code-block{margin:1em 0;border:1px solid #e6e6e3;border-radius:12px;overflow:hidden;background:#f6f6f4}',
  '.code-block pre{margin:0;border:0;border-radius:0}',
  '.code-head{display:flex;gap:10px;align-items:center;padding:7px 14px;border-bottom:1px solid #e6e6e3;font:12px Consolas,monospace;color:#666}',
  '.code-file{font-weight:600;color:#333}',
  '.code-head .code-lang{margin:0}',
  'pre.has-ln{display:grid;grid-template-columns:auto 1fr;column-gap:14px}',
  'pre .ln{color:#aaa;text-align:right;white-space:pre;border-right:1px solid #e3e3e0;padding-right:10px;font:13px/1.75 Consolas,monospace}',
  'pre.has-ln code{line-height:1.75}',
  '.callout{margin:1em 0;padding:10px 16px;border-radius:10px;border:1px solid}',
  '.callout p{margin:0.3em 0}',
  '.callout-title{display:flex;align-items:center;gap:8px;font-weight:700;font-size:0.92em}',
  ...(
    [
      ['note', '#b6d4fb', '#eef5ff', '#1f6feb'],
      ['tip', '#b4e3c6', '#edf9f1', '#1a7f37'],
      ['important', '#d6c5fb', '#f5f0ff', '#8250df'],
      ['warning', '#f3d79b', '#fff8e6', '#9a6700'],
      ['caution', '#f5c2c0', '#fff0ef', '#cf222e'],
    ] as const
  ).map(
    ([kind, border, background, title]) =>
      `.callout-${kind}{border-color:${border};background:${background}}.callout-${kind} .callout-title{color:${title}}`,
  ),
  '.hljs-comment,.hljs-quote{color:#008000;font-style:italic}',
  '.hljs-keyword,.hljs-literal,.hljs-built_in{color:#0000ff}',
  '.hljs-string,.hljs-template-tag{color:#a31515}',
  '.hljs-number{color:#098658}',
  '.hljs-title,.hljs-title.function_{color:#795e26}',
  '.hljs-attr,.hljs-variable,.hljs-params,.hljs-property{color:#001080}',
  '.hljs-type,.hljs-title.class_{color:#267f99}',
  '.hljs-tag,.hljs-name{color:#800000}',
  '.hljs-attribute{color:#e50000}',
  '.hljs-regexp{color:#811f3f}',
  '.hljs-meta{color:#6e6e6e}',
].join('\n');

/** Where exported pages load the math fonts from: the published copy of the typesetter's own version. */
export function mathFontBase(version: string): string {
  return `https://cdn.jsdelivr.net/npm/katex@${version}/dist/fonts/`;
}

/** The math style sheet with every reference into its relative fonts folder made absolute under `base`. */
export function pointFontsAt(css: string, base: string): string {
  return css.replace(/url\((\s*)(['"]?)(?:\.\/)?fonts\/([^'")\s]+)\2(\s*)\)/g, (_all, pre, quote, file, post) => `url(${pre}${quote}${base}${file}${quote}${post})`);
}
