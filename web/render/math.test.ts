import { beforeAll, describe, expect, test } from 'vitest';
import { featureFlags } from './context';
import { loadTypesetter } from './libs';
import { renderMath } from './math';
import { renderMarkdown } from './renderer';

const flags = featureFlags(false, true, false);

beforeAll(async () => {
  await loadTypesetter();
});

// The TeX sources of the formulas in rendered HTML, tagged by how they were set.
function formulas(html: string): string[] {
  const found: string[] = [];
  const re = /(<div class="math-block">)?(<span class="katex-display">)?<span class="katex">.*?<annotation encoding="application\/x-tex">(.*?)<\/annotation>/gs;
  for (const m of html.matchAll(re)) found.push(`${m[1] ? 'block' : m[2] ? 'display' : 'inline'}:${m[3]}`);
  return found;
}

describe('math delimiters', () => {
  test.each([
    ['$x^2$', ['inline:x^2']],
    ['a $x$ and $y$.', ['inline:x', 'inline:y']],
    ['$ x$', []],
    ['$x $', []],
    ['costs $5 and $10', []],
    ['$x$2', []],
    ['\\$x$', []],
    ['$x\\$y$', ['inline:x\\$y']],
    ['$', []],
    ['$$', []],
    ['$\t x$', []],
    ['text $$x$$ more', ['display:x']],
    ['a $$x$$ then $$y$$', ['display:x', 'display:y']],
    ['$$\na+b\n= c\n$$', ['block:a+b\n= c']],
    ['$$ x $$', ['block:x']],
    ['$$x\ny$$', ['block:x\ny']],
    ['  $$\n  x\n  $$', ['block:x']],
    ['$$\nx\n\ny', []],
    ['text\n$$\nx\n$$', ['display:\nx\n']],
    ['> $$\n> x\n> $$', ['block:x']],
    ['`$x$`', []],
    ['```\n$x$\n```', []],
  ])('%j', (md, expected) => {
    expect(formulas(renderMarkdown(md, flags))).toEqual(expected);
  });

  test('an unclosed block stays text', () => {
    expect(renderMarkdown('$$\nx\n\ny', flags)).toBe('<p>$$\nx</p>\n<p>y</p>\n');
  });

  test('a block is one math-block div', () => {
    const html = renderMarkdown('$$\nx\n$$', flags);
    expect(html.startsWith('<div class="math-block"><span class="katex-display">')).toBe(true);
    expect(html.endsWith('</div>\n')).toBe(true);
  });

  test('faulty TeX is shown by the typesetter itself, escaped', () => {
    const html = renderMath('\\frac{<b>', false);
    expect(html).toContain('katex-error');
    expect(html).not.toContain('<b>');
  });

  test('$$$$ on its own line is an empty block', () => {
    expect(renderMarkdown('$$$$', flags)).toMatch(/^<div class="math-block">.*<\/div>\n$/s);
  });
});
