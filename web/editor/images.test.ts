import { describe, expect, it } from 'vitest';
import { altText, imageFileName } from './imageNames';
import { imageInsert } from './images';

describe('stored image names and links', () => {
  const at = new Date(2025, 0, 2, 3, 4, 5, 6);
  it.each([
    ['inbox/two words.md', 'image/png', 'two-words-20250102-030405006.png'],
    ['n/Plan.MD', 'image/jpeg', 'Plan-20250102-030405006.jpg'],
    ['n/ملاحظة.md', 'image/tiff', 'note-20250102-030405006.png'],
    ['n/--a..b--.md', 'image/svg+xml', 'a-b-20250102-030405006.svg'],
    [`n/${'x'.repeat(50)}.md`, 'image/webp', `${'x'.repeat(40)}-20250102-030405006.webp`],
  ])('%s (%s) → %s', (rel, mime, name) => {
    expect(imageFileName(rel, mime, at)).toBe(name);
  });

  it.each([
    ['shot.png', 'shot'],
    ['[a].png', 'a'],
    ['.png', 'image'],
    ['my.photo.jpeg', 'my.photo'],
    ['noext', 'noext'],
  ])('alt text of %s is %s', (name, alt) => {
    expect(altText(name)).toBe(alt);
  });

  it.each([
    [['![a](assets/a.png)'], '', '', '![a](assets/a.png)'],
    [['![a](x)', '![b](y)', '![c](z)'], '', '', '![a](x)\n![b](y)\n![c](z)'],
    [['![a](x)'], 'some ', 'some text', '\n![a](x)'],
    [['![a](x)'], '', 'text after', '![a](x)'],
    [['![a](x)'], '   ', '   ', '![a](x)'],
  ])('inserts %j after %j', (links, before, line, text) => {
    expect(imageInsert(links, before, line)).toBe(text);
  });
});
