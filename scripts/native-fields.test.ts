// The build step that rewrites the Markdown parser's field helper calls.
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { describe, expect, test } from 'vitest';
import { nativeFields } from './native-fields.mjs';

describe('nativeFields', () => {
  test.each([
    ['_defineProperty(this, "map", null);', 'this.map = null;'],
    ['_defineProperty(\n\t\t\tthis,\n\t\t\t/** doc, with a comma ) */\n\t\t\t"level",\n\t\t\t0\n\t\t);', 'this.level = 0;'],
    ['_defineProperty(this, "rules", Object.assign({}, a(")", [1, 2])));', 'this.rules = Object.assign({}, a(")", [1, 2]));'],
    // Not field definitions of `this`: left alone, and so is the helper itself.
    ['_defineProperty(obj, "a", 1);', '_defineProperty(obj, "a", 1);'],
    ['_defineProperty(this, key, 1);', '_defineProperty(this, key, 1);'],
    ['function _defineProperty(e, r, t) {}', 'function _defineProperty(e, r, t) {}'],
    ['my_defineProperty(this, "a", 1);', 'my_defineProperty(this, "a", 1);'],
  ])('%j', (code, expected) => {
    expect(nativeFields(code)).toBe(expected);
  });

  test('the installed parser, rewritten, keeps no helper call on fields and renders as before', async () => {
    const require = createRequire(import.meta.url);
    const dist = path.join(path.dirname(require.resolve('markdown-it/package.json')), 'dist');
    const original = readFileSync(path.join(dist, 'markdown-it.mjs'), 'utf8');
    const rewritten = nativeFields(original);
    expect(original).toContain('_defineProperty(this');
    expect(rewritten).not.toMatch(/_defineProperty\(\s*this/);
    // Beside the original, so that its own imports resolve.
    const copy = path.join(dist, `.native-fields-${process.pid}.mjs`);
    writeFileSync(copy, rewritten);
    try {
      const [{ default: before }, { default: after }] = await Promise.all([
        import(/* @vite-ignore */ pathToFileURL(path.join(dist, 'markdown-it.mjs')).href),
        import(/* @vite-ignore */ pathToFileURL(copy).href),
      ]);
      const body = '# T\n\n- [a](https://x.org) *b* `c`\n\n> q\n\n| a |\n| - |\n| 1 |\n\n```js\nx\n```\n\n[r]: /u\n\n[r] www.example.org';
      expect(after({ linkify: true }).render(body)).toBe(before({ linkify: true }).render(body));
    } finally {
      rmSync(copy, { force: true });
    }
  });
});
