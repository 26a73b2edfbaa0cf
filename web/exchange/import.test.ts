// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { baseName, htmlToMarkdown, parseImportedFile } from './import';

describe('parseImportedFile', () => {
  const page = (head: string, body: string) => `<!doctype html><html><head>${head}</head><body>${body}</body></html>`;
  // [case, path, text, title, body, has front matter]
  const cases: Array<[string, string, string, string, string, boolean]> = [
    ['HTML: title equal to the first heading drops the heading', '/x/page.html', page('<title> Guide </title>', '<h1>Guide</h1><p>Text</p>'), 'Guide', 'Text\n', false],
    ['HTML: no title takes the heading, not repeated in the body', '/x/page.HTM', page('', '<h1>Only heading</h1><p>a</p>'), 'Only heading', 'a\n', false],
    ['HTML: a heading other than the title stays', '/x/page.html', page('<title>T</title>', '<h1>Other</h1><p>a</p>'), 'T', 'Other\n=====\n\na\n'.replace('Other\n=====', '# Other'), false],
    ['HTML: neither names it by its file', 'C:\\docs\\notes.v2.html', page('', '<p>plain</p>'), 'notes.v2', 'plain\n', false],
    ['HTML: scripts, styles, noscript and iframes never reach the note', '/p.html',
      page('<title>T</title><style>p{}</style>', '<script>alert(1)</script><noscript>no</noscript><iframe src="x"></iframe><p>kept</p>'), 'T', 'kept\n', false],
    ['HTML: only the first main or article', '/p.html', page('<title>T</title>', '<nav>menu</nav><article><p>one</p></article><main><p>two</p></main>'), 'T', 'one\n', false],
    ['Markdown with front matter is kept whole', '/n/Plan.md', '\uFEFF---\r\ntitle: Other\r\n---\r\nbody', 'Plan', '---\ntitle: Other\n---\nbody', true],
    ['Markdown: a level-one heading is the title, removed with its blank lines', '/n/a.md', '# My title \n\n\ntext\n', 'My title', 'text\n', false],
    ['Markdown: a level-two heading is no title', '/n/b.markdown', '## Sub\ntext', 'b', '## Sub\ntext', false],
    ['text without a heading is named by its file', '/n/c.txt', 'just text', 'c', 'just text', false],
    ['"#" alone on its line is no heading', '/n/d.md', '#\nnext\n', 'd', '#\nnext\n', false],
  ];

  it.each(cases)('%s', (_name, path, text, title, body, front) => {
    const parsed = parseImportedFile(path, text);
    expect(parsed).toMatchObject({ title, body, tags: [] });
    expect(parsed.frontMatter !== undefined).toBe(front);
  });
});

describe('htmlToMarkdown', () => {
  it.each([
    ['a language-go code block is fenced with its language', '<pre><code class="hljs language-go">fmt.Println(1)\n</code></pre>', '```go\nfmt.Println(1)\n```'],
    ['lang- works too, and no class gives a bare fence', '<pre><code class="lang-py">x</code></pre><pre><code>y</code></pre>', '```py\nx\n```\n\n```\ny\n```'],
    ['struck text', '<p><del>old</del> and <s>gone</s></p>', '~~old~~ and ~~gone~~'],
    ['checkboxes', '<ul><li><input type="checkbox" checked>done</li><li><input type="checkbox">todo</li></ul>', '-   [x] done\n-   [ ] todo'],
    ['headings, emphasis and bullets', '<h2>H</h2><p><em>e</em> <strong>s</strong></p><ul><li>a</li></ul>', '## H\n\n_e_ **s**\n\n-   a'],
  ])('%s', (_name, html, markdown) => {
    expect(htmlToMarkdown(html)).toBe(markdown);
  });

  it('names files without their last extension', () => {
    expect([baseName('/a/b.c.md'), baseName('C:\\x\\y.txt'), baseName('noext'), baseName('/a/.md')]).toEqual(['b.c', 'y', 'noext', '']);
  });
});
