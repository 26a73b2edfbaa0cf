import { describe, expect, test } from 'vitest';
import { featureFlags } from './context';
import { renderMarkdown } from './renderer';
import { markTaskItems } from './tasks';
import { toggleTask } from './toggle';

describe('markTaskItems', () => {
  test.each([
    [
      'tight list, unchecked and checked',
      '<ul>\n<li>[ ] a</li>\n<li>[X] b</li>\n</ul>',
      true,
      '<ul>\n<li class="task"><input type="checkbox" data-task="0"><span>a</span></li>\n<li class="task checked"><input type="checkbox" data-task="1" checked><span>b</span></li>\n</ul>',
    ],
    [
      'loose list keeps its paragraph',
      '<li>\n<p>[x] a</p>\n</li>',
      true,
      '<li class="task checked">\n<p><input type="checkbox" data-task="0" checked><span>a</p>\n</span></li>',
    ],
    ['not interactive: disabled, unnumbered', '<li>[ ] a</li>', false, '<li class="task"><input type="checkbox" disabled><span>a</span></li>'],
    ['not a task', '<li>[y] a</li><li>a [ ]</li>', true, '<li>[y] a</li><li>a [ ]</li>'],
  ])('%s', (_name, html, interactive, out) => {
    expect(markTaskItems(html, interactive)).toBe(out);
  });
});

const flags = featureFlags(true, true, true);
const boxes = (md: string) => [...renderMarkdown(md, flags).matchAll(/data-task="(\d+)"/g)].length;

describe('task numbering and toggling', () => {
  test('bullet and ordered items are numbered in document order', () => {
    const html = renderMarkdown('- [ ] a\n\n1. [x] b', flags);
    expect(html).toContain('<li class="task"><input type="checkbox" data-task="0"><span>a</span></li>');
    expect(html).toContain('<li class="task checked"><input type="checkbox" data-task="1" checked><span>b</span></li>');
  });

  // Each case: a body, the index clicked, and the body after the click.
  test.each([
    ['second of two bullets', '- [ ] one\n- [x] two\n', 1, '- [ ] one\n- [ ] two\n'],
    ['upper-case X unticks', '* [X] done', 0, '* [ ] done'],
    ['ordered list items count', '1. [ ] a\n2. [ ] b', 1, '1. [ ] a\n2. [x] b'],
    ['a quote holds a task', '> - [ ] quoted\n\n- [ ] after', 1, '> - [ ] quoted\n\n- [x] after'],
    ['the task in the quote itself', '> - [ ] quoted\n\n- [ ] after', 0, '> - [x] quoted\n\n- [ ] after'],
    ['fenced look-alikes never count', '```\n- [ ] not a task\n```\n- [ ] real', 0, '```\n- [ ] not a task\n```\n- [x] real'],
    ['math block look-alikes never count', '$$\n- [ ] x\n$$\n\n- [ ] real', 0, '$$\n- [ ] x\n$$\n\n- [x] real'],
    ['nested items', '- [ ] a\n  - [ ] b\n- [ ] c', 1, '- [ ] a\n  - [x] b\n- [ ] c'],
    ['content on the next line', '-\n  [ ] late', 0, '-\n  [x] late'],
    ['CRLF line endings', '- [ ] a\r\n- [ ] b\r\n', 1, '- [ ] a\r\n- [x] b\r\n'],
    ['index past the last task changes nothing', '- [ ] a', 1, '- [ ] a'],
    ['negative index changes nothing', '- [ ] a', -1, '- [ ] a'],
    ['a task-like line in a paragraph is no task', 'text\n[ ] a\n- [ ] b', 0, 'text\n[ ] a\n- [x] b'],
  ])('%s', (_name, body, n, after) => {
    expect(toggleTask(body, n, flags)).toBe(after);
  });

  test.each([
    '- [ ] a\n- [x] b',
    '1. [ ] a\n> - [x] b\n> 1) [ ] c',
    '```\n- [ ] x\n```\n    - [ ] indented code\n- [ ] y',
    '- \\[ ] escaped\n- [ ]\n- [x]tight\n- [link](x) [ ]',
    '- [ ] a\n  - [ ] b\n    1. [x] c',
    '> [!NOTE]\n> - [ ] in a callout',
  ])('rendered boxes and source tasks agree: %j', (body) => {
    const count = boxes(body);
    // Every box toggles its own line, and one past the last changes nothing.
    for (let n = 0; n < count; n++) expect(toggleTask(body, n, flags), `box ${n}`).not.toBe(body);
    expect(toggleTask(body, count, flags)).toBe(body);
  });
});
