import { beforeAll, describe, expect, test } from 'vitest';
import { renderBlocks } from './blocks';
import { featureFlags } from './context';
import { makeImageResolver } from './images';
import { loadHighlighter, loadTypesetter } from './libs';
import { renderMarkdown } from './renderer';

const ALL = featureFlags(true, true, true);
const NONE = featureFlags(false, false, false);

beforeAll(async () => {
  await Promise.all([loadHighlighter(), loadTypesetter()]);
});

// Blocks whose output depends on what surrounds them: lists that a blank line keeps or splits,
// lazy continuations, setext headings, references defined elsewhere, tasks numbered across
// blocks, a callout with a hidden paragraph, math and code fences, tables, CRLF.
const NOTE = [
  '# Title',
  '',
  'Intro with a [ref link][r] and :smile: and $x^2$.',
  'lazy line',
  '',
  '- [ ] first task',
  '- [x] second task',
  '',
  '- loose item',
  '',
  '  still the loose item',
  '',
  '1. [ ] ordered task',
  '2. plain',
  '',
  'Setext heading',
  '==============',
  '',
  '> [!TIP]',
  '',
  '> quote with',
  'lazy text',
  '',
  '```js title="a.js"',
  'const a = 1; // [ ] not a task',
  '```',
  '',
  '$$',
  'E = mc^2',
  '$$',
  '',
  '```mermaid',
  'graph TD; A-->B',
  '```',
  '',
  '| a | b |',
  '| - | - |',
  '| 1 | 2 |',
  '',
  '    indented code',
  '',
  '[r]: https://example.org/ref',
  '',
  '***',
  'tail - [ ] not a task',
].join('\n');

// A seeded generator, so a failure names its case.
function random(seed: number) {
  let s = seed;
  return (n: number) => {
    s = (s * 1103515245 + 12345) & 0x7fffffff;
    return s % n;
  };
}

const PIECES = ['x', '\n', '\n\n', '- [ ] ', '> ', '```', '$$', '[r]', '[r]: /other\n', '1. ', '===', '  ', '|', '\r\n', '$'];

describe('renderBlocks', () => {
  test.each([
    ['all flags', ALL, true],
    ['no flags, export', NONE, false],
  ])('joined, always equals a fresh render while the note is edited (%s)', (_name, flags, interactive) => {
    const ctx = { resolveImage: makeImageResolver('/root', 'nb'), lineNumbers: true };
    for (let seed = 1; seed <= 8; seed++) {
      const next = random(seed);
      let body = NOTE;
      for (let step = 0; step < 25; step++) {
        expect(renderBlocks(body, flags, interactive, ctx).join(''), `seed ${seed} step ${step}`).toBe(
          renderMarkdown(body, flags, interactive, ctx),
        );
        const at = next(body.length + 1);
        if (next(3) === 0) body = body.slice(0, at) + body.slice(at + 1 + next(20));
        else body = body.slice(0, at) + PIECES[next(PIECES.length)] + body.slice(at);
      }
    }
  });

  test('a change of context renews the cached blocks', () => {
    const body = '![i](/assets/a.png)\n\n```js\nx\n```\n';
    const a = renderBlocks(body, ALL, true, { resolveImage: makeImageResolver('/one', ''), lineNumbers: false });
    const b = renderBlocks(body, ALL, true, { resolveImage: makeImageResolver('/two', ''), lineNumbers: true });
    expect(a.join('')).not.toBe(b.join(''));
    expect(b.join('')).toBe(renderMarkdown(body, ALL, true, { resolveImage: makeImageResolver('/two', ''), lineNumbers: true }));
  });

  test('one block per top-level element; an edit changes only its own block', () => {
    const body = '# A\n\npara\n\n- [ ] t\n';
    const before = renderBlocks(body, ALL);
    const after = renderBlocks(body.replace('para', 'prose'), ALL);
    expect(before).toHaveLength(3);
    expect(after[0]).toBe(before[0]);
    expect(after[1]).not.toBe(before[1]);
    expect(after[2]).toBe(before[2]);
  });
});
