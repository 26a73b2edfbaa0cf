// @vitest-environment jsdom
import { describe, expect, test } from 'vitest';
import { patchBlocks, type ShownBlock } from './patch';

// The container's HTML without the block markers.
const visible = (el: Element) => el.innerHTML.replace(/<!--block-->/g, '');

describe('patchBlocks', () => {
  test.each([
    ['edit in the middle', ['<h1>A</h1>\n', '<p>b</p>\n', '<p>c</p>\n'], ['<h1>A</h1>\n', '<p>B!</p>\n', '<p>c</p>\n']],
    ['insert at the start', ['<p>b</p>\n'], ['<p>a</p>\n', '<p>b</p>\n']],
    ['append', ['<p>a</p>\n'], ['<p>a</p>\n', '<ul>\n<li>b</li>\n</ul>\n']],
    ['remove everything', ['<p>a</p>\n', '<p>b</p>\n'], []],
    ['from nothing', [], ['<p>a</p>\n', '<p>a</p>\n']],
    ['a repeated block removed', ['<p>a</p>\n', '<p>a</p>\n', '<p>a</p>\n'], ['<p>a</p>\n', '<p>a</p>\n']],
  ])('%s: shows exactly the new blocks and keeps the unchanged ones', (_name, before, after) => {
    const el = document.createElement('div');
    const first = patchBlocks(el, [], before);
    expect(visible(el)).toBe(before.join(''));
    const kept = new Map(first.map((b, i) => [i, b.nodes[1]]));
    const second: ShownBlock[] = patchBlocks(el, first, after);
    expect(visible(el)).toBe(after.join(''));
    expect(second.map((b) => b.html)).toEqual(after);
    // Blocks equal at the start keep their very nodes.
    for (let i = 0; i < Math.min(before.length, after.length) && before[i] === after[i]; i++) {
      expect(second[i].nodes[1]).toBe(kept.get(i));
    }
  });

  test('a kept block keeps what was done to its nodes since (a drawn diagram)', () => {
    const el = document.createElement('div');
    const shown = patchBlocks(el, [], ['<div class="d"></div>', '<p>x</p>']);
    el.querySelector('.d')!.setAttribute('data-done', '1');
    patchBlocks(el, shown, ['<div class="d"></div>', '<p>y</p>']);
    expect(el.querySelector('.d')!.getAttribute('data-done')).toBe('1');
    expect(el.querySelector('p')!.textContent).toBe('y');
  });
});
