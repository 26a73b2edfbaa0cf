import { beforeAll, describe, expect, test } from 'vitest';
import { featureFlags } from './context';
import { escapeHtml } from './escape';
import { makeImageResolver } from './images';
import { loadHighlighter, loadTypesetter } from './libs';
import { getRenderer, renderMarkdown } from './renderer';

const ALL = featureFlags(true, true, true);
const NONE = featureFlags(false, false, false);

beforeAll(async () => {
  await Promise.all([loadHighlighter(), loadTypesetter()]);
});

describe('escapeHtml', () => {
  test('escapes &, <, > and " but not the apostrophe', () => {
    expect(escapeHtml(`a & <b> "c" 'd' &amp;`)).toBe(`a &amp; &lt;b&gt; &quot;c&quot; 'd' &amp;amp;`);
  });
});

describe('renderMarkdown', () => {
  test.each([
    ['', ''],
    ['<b>bold</b> word', '<p>&lt;b&gt;bold&lt;/b&gt; word</p>\n'],
    ['<script>alert(1)</script>', '<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>\n'],
    ['[x](javascript:alert(1))', '<p>[x](javascript:alert(1))</p>\n'],
    ['[x](JaVaScRiPt:alert(1))', '<p>[x](JaVaScRiPt:alert(1))</p>\n'],
    ['[x](vbscript:msgbox)', '<p>[x](vbscript:msgbox)</p>\n'],
    ['[x](file:///etc/passwd)', '<p>[x](file:///etc/passwd)</p>\n'],
    ['![x](data:text/html;base64,AA)', '<p>![x](data:text/html;base64,AA)</p>\n'],
    ['![x](data:image/png;base64,AA)', '<p><img src="data:image/png;base64,AA" alt="x"></p>\n'],
    ['[a](https://e.com "t")', '<p><a href="https://e.com" title="t">a</a></p>\n'],
    ['line one\nline two', '<p>line one\nline two</p>\n'],
    ['# Head', '<h1>Head</h1>\n'],
    ['see https://e.com now', '<p>see <a href="https://e.com">https://e.com</a> now</p>\n'],
    ['~~gone~~', '<p><s>gone</s></p>\n'],
  ])('%j', (md, html) => {
    expect(renderMarkdown(md, ALL)).toBe(html);
  });

  test('a hostile alt and title stay escaped', () => {
    expect(renderMarkdown('![a"<b>](x.png "t\\"<i>")', NONE)).toBe(
      '<p><img src="x.png" alt="a&quot;&lt;b&gt;" title="t&quot;&lt;i&gt;"></p>\n',
    );
  });

  test.each([
    ['emoji off keeps names literal', featureFlags(true, true, false), ':tada:', '<p>:tada:</p>\n'],
    ['emoji on', featureFlags(false, false, true), ':tada: :)', '<p>🎉 😃</p>\n'],
    ['math off keeps dollars literal', featureFlags(true, false, true), '$x$', '<p>$x$</p>\n'],
    [
      'mermaid off makes an ordinary code block',
      featureFlags(false, true, true),
      '```mermaid\nA\n```',
      '<div class="code-block"><div class="code-head"><span class="code-lang solo">mermaid</span>' +
        '<button type="button" class="code-copy" title="Copy code">Copy</button></div><pre class=""><code class="hljs">A</code></pre></div>\n',
    ],
    [
      'mermaid on makes a placeholder',
      featureFlags(true, false, false),
      '``` Mermaid \na<b>"\n```',
      '<div class="mermaid-block" data-src="a&lt;b&gt;&quot;\n"><pre class="mermaid-src">a&lt;b&gt;&quot;\n</pre></div>\n',
    ],
  ])('%s', (_name, flags, md, html) => {
    expect(renderMarkdown(md, flags)).toBe(html);
  });

  test('mermaid followed by another word is a code block labelled mermaid', () => {
    expect(renderMarkdown('```mermaid graph\nA\n```', ALL)).toContain('<span class="code-lang solo">mermaid</span>');
  });

  test('text inside math is never replaced by emoji', () => {
    const html = renderMarkdown('$:)$', ALL);
    expect(html).toContain('class="katex"');
    expect(html).not.toContain('😃');
  });

  test('exports get no copy buttons and disabled boxes', () => {
    const html = renderMarkdown('```\nx\n```\n\n- [x] done', ALL, false);
    expect(html).not.toContain('code-copy');
    expect(html).toContain('<input type="checkbox" disabled checked>');
  });
});

describe('getRenderer', () => {
  test('one renderer per flag combination, reused when the flags come back', () => {
    const first = getRenderer({ mermaid: true, math: false, emoji: true });
    expect(getRenderer({ mermaid: false, math: false, emoji: true })).not.toBe(first);
    expect(getRenderer({ mermaid: true, math: false, emoji: true })).toBe(first);
    expect(getRenderer(featureFlags(true, false, true))).toBe(first);
  });

  test('feature flag records are kept while their values stay', () => {
    expect(featureFlags(true, false, true)).toBe(featureFlags(true, false, true));
    expect(featureFlags(true, false, true)).not.toBe(featureFlags(true, true, true));
  });
});

describe('makeImageResolver', () => {
  const asset = (path: string) => `asset:${path}`;
  test.each([
    ['/home/u/TAVLO', 'work/projects', 'images/a.png', 'asset:/home/u/TAVLO/work/projects/images/a.png'],
    ['C:\\Users\\u\\TAVLO', 'work/projects', 'images/a.png', 'asset:C:\\Users\\u\\TAVLO\\work\\projects\\images\\a.png'],
    ['/r', 'inbox', '/assets/a.png', 'asset:/r/inbox/assets/a.png'],
    ['/r', 'inbox', './assets//b%20c.png', 'asset:/r/inbox/assets/b c.png'],
    ['/r', 'inbox', '../x/a.png', 'asset:/r/inbox/../x/a.png'],
    ['/r', 'inbox', 'a\\b.png', 'asset:/r/inbox/a/b.png'],
    ['/r', 'inbox', 'bad%E0%A4%A.png', 'asset:/r/inbox/bad%E0%A4%A.png'],
    ['/r', 'inbox', 'a%23b.png', 'asset:/r/inbox/a%23b.png'],
    ['/r', '', 'a.png', 'asset:/r/a.png'],
    ['', 'inbox', 'a.png', 'a.png'],
    ['/r', 'inbox', 'https://e.com/a.png', 'https://e.com/a.png'],
    ['/r', 'inbox', 'HTTP://e.com/a.png', 'HTTP://e.com/a.png'],
    ['/r', 'inbox', 'data:image/png;base64,AA', 'data:image/png;base64,AA'],
    ['/r', 'inbox', '//cdn.e.com/a.png', '//cdn.e.com/a.png'],
    ['/r', 'inbox', '#frag', '#frag'],
    ['/r', 'inbox', 'C:/pics/a.png', 'C:/pics/a.png'],
  ])('root %j, folder %j, source %j', (root, dir, src, out) => {
    expect(makeImageResolver(root, dir, asset)(src)).toBe(out);
  });

  test('the default conversion is the asset route, applied through the image rule', () => {
    const resolveImage = makeImageResolver('/home/u/TAVLO', 'inbox');
    expect(renderMarkdown('![a](assets/my%20pic.png)', NONE, true, { resolveImage })).toBe(
      `<p><img src="/asset/${encodeURIComponent('/home/u/TAVLO/inbox/assets/my pic.png')}" alt="a"></p>\n`,
    );
  });
});
