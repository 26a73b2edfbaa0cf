// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import type { Note } from '../model';
import { exportHtml, exportMarkdown, htmlDocument, markdownText, pointFontsAt, printHtml } from '.';

// Diagram drawing needs a real layout (the browser tests draw them); here it only reports
// what it was handed, and can be made to fail as a failed library load does.
const drawing = vi.hoisted(() => ({ fail: null as Error | null, seen: [] as { attached: boolean; style: string; dark: boolean }[] }));
vi.mock('../render/diagrams', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../render/diagrams')>();
  return {
    ...actual,
    renderDiagrams: async (container: HTMLElement, dark: boolean) => {
      drawing.seen.push({ attached: container.isConnected, style: container.getAttribute('style') ?? '', dark });
      if (drawing.fail) throw drawing.fail;
      for (const block of container.querySelectorAll('.mermaid-block')) block.innerHTML = '<svg>drawn</svg>';
    },
  };
});

const flagsOff = { mermaid: false, math: false, emoji: false };

function note(fields: Partial<Note> = {}): Note {
  return {
    rel: 'work/plan.md',
    notebook: 'work',
    title: 'Plan',
    status: 'active',
    tags: [],
    pinned: false,
    created: '2025-03-01T09:00:00',
    updated: '2025-03-04T10:11:12',
    body: '',
    modifiedMs: 0,
    ...fields,
  };
}

/** An export's outside: the dialog answers `path`, the writes are kept. */
function io(path: string | null = '/out/file') {
  const written = new Map<string, string>();
  const asked: unknown[] = [];
  return {
    written,
    asked,
    chooseSavePath: async (options: unknown) => {
      asked.push(options);
      return path;
    },
    saveText: async (at: string, content: string) => void written.set(at, content),
  };
}

describe('the exported HTML page', () => {
  it('is the fixed document around the rendered note, title and tags escaped', () => {
    const page = htmlDocument(note({ title: 'a < b & "c"', tags: ['work', 'x<y'] }), '<p>body</p>', '.katex{}');
    const style = /<style>[\s\S]*?<\/style>/.exec(page)![0];
    expect(style).toMatch(/^<style>:root\{color-scheme:light\}[\s\S]*\.hljs-meta\{color:#6e6e6e\}\.katex\{\}<\/style>$/);
    expect(page.replace(style, '<style/>')).toBe(
      [
        '<!doctype html>',
        '<html lang="en">',
        '<head>',
        '<meta charset="utf-8">',
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        '<title>a &lt; b &amp; &quot;c&quot;</title>',
        '<style/>',
        '</head>',
        '<body>',
        '<main>',
        '<h1 class="note-title">a &lt; b &amp; &quot;c&quot;</h1>',
        '<div class="note-meta">2025-03-04 · #work #x&lt;y</div>',
        '<p>body</p>',
        '</main>',
        '</body>',
        '</html>',
        '',
      ].join('\n'),
    );
  });

  it('shows the date alone when the note has no tags', () => {
    expect(htmlDocument(note(), '')).toContain('<div class="note-meta">2025-03-04</div>');
  });

  it('is written where the user chose, from a non-interactive render', async () => {
    const out = io('/home/u/plan.html');
    const body = '```js\nconst a = 1;\n```\n\n- [x] done\n- [ ] open\n\n$x^2$\n';
    const before = document.body.children.length;
    expect(await exportHtml(note({ title: 'My Plan!', body }), flagsOff, { ...out, lineNumbers: true })).toBe(true);
    expect(out.asked).toEqual([{ defaultPath: 'my-plan.html', filters: [{ name: 'Web page', extensions: ['html'] }] }]);
    const page = out.written.get('/home/u/plan.html')!;
    expect(page).toContain('<span class="hljs-keyword">const</span>');
    expect(page).toContain('<pre class="has-ln"><span class="ln" aria-hidden="true">1</span>');
    expect(page).not.toContain('code-copy');
    expect(page).toMatch(/<li class="task checked"><input type="checkbox" disabled(="")? checked(="")?>/);
    expect(page).not.toContain('data-task');
    // math off: the dollars stay text, and no math style sheet comes along
    expect(page).toContain('$x^2$');
    expect(page).not.toContain('.katex');
    expect(document.body.children.length).toBe(before);
  });

  it('with math on, typesets formulas and carries the style sheet with fonts from the published copy', async () => {
    const out = io();
    await exportHtml(note({ body: 'Area $\\pi r^2$\n' }), { ...flagsOff, math: true }, out);
    const page = out.written.get('/out/file')!;
    expect(page).toContain('class="katex"');
    expect(page).not.toContain('math-pending');
    const urls = [...page.matchAll(/url\(([^)]*)\)/g)].map((m) => m[1]);
    expect(urls.length).toBeGreaterThan(0);
    for (const url of urls) expect(url).toMatch(/^https:\/\/cdn\.jsdelivr\.net\/npm\/katex@0\.19\.1\/dist\/fonts\/KaTeX_[\w-]+\.(woff2|woff|ttf)$/);
  });

  it('writes nothing when the dialog is cancelled', async () => {
    const out = io(null);
    expect(await exportHtml(note({ body: 'x' }), flagsOff, out)).toBe(false);
    expect(await exportMarkdown(note({ body: 'x' }), out)).toBe(false);
    expect(out.written.size).toBe(0);
  });

  it('draws diagrams in the light theme in a 780 px container off screen, and removes it also on failure', async () => {
    const before = document.body.children.length;
    const out = io();
    await exportHtml(note({ body: '```mermaid\ngraph TD; A-->B\n```\n' }), { ...flagsOff, mermaid: true }, out);
    expect(drawing.seen).toEqual([{ attached: true, style: 'position:fixed;left:-10000px;top:0;width:780px;', dark: false }]);
    expect(out.written.get('/out/file')).toContain('<svg>drawn</svg>');
    expect(document.body.children.length).toBe(before);

    drawing.fail = new Error('cannot load the diagram library');
    await expect(printHtml(note({ body: '```mermaid\nx\n```\n' }), { ...flagsOff, mermaid: true }, '', false)).rejects.toThrow('cannot load');
    drawing.fail = null;
    expect(document.body.children.length).toBe(before);
  });
});

describe('the printed copy', () => {
  it('opens with the escaped title and loads images from the note folder', async () => {
    const html = await printHtml(note({ title: '<b> & co', body: '![a](img/a.png)\n' }), flagsOff, '/home/u/Notes', true);
    expect(html.startsWith('<h1 class="print-title">&lt;b&gt; &amp; co</h1>')).toBe(true);
    const src = /<img src="([^"]*)"/.exec(html)![1];
    expect(src).not.toBe('img/a.png');
    expect(decodeURIComponent(src)).toContain('/home/u/Notes/work/img/a.png');
  });
});

describe('the Markdown file', () => {
  it.each([
    ['a body under its title', { body: 'text' }, '# Plan\n\ntext\n'],
    ['an empty body', { body: '' }, '# Plan\n\n'],
    ['a body opening, after blank lines, with a level-one heading', { body: '\n\n  \n# Own\n\nx\n' }, '# Own\n\nx\n'],
    ['a level-two heading is no title', { body: '## Sub\n' }, '# Plan\n\n## Sub\n'],
    ['a title with < kept as it is', { title: 'a < b', body: 'x\n' }, '# a < b\n\nx\n'],
  ])('%s', (_name, fields, expected) => {
    expect(markdownText(note(fields))).toBe(expected);
  });

  it('is written with its own name and filter, without front matter', async () => {
    const out = io('/home/u/p.md');
    expect(await exportMarkdown(note({ title: 'Plan B', tags: ['t'], body: 'x' }), out)).toBe(true);
    expect(out.asked).toEqual([{ defaultPath: 'plan-b.md', filters: [{ name: 'Markdown', extensions: ['md'] }] }]);
    expect(out.written.get('/home/u/p.md')).toBe('# Plan B\n\nx\n');
  });
});

describe('font references of the math style sheet', () => {
  const base = 'https://fonts.example/';
  it.each([
    ['url(fonts/A.woff2)', `url(${base}A.woff2)`],
    ['url("fonts/A.woff")', `url("${base}A.woff")`],
    ["url('./fonts/A.ttf')", `url('${base}A.ttf')`],
    ['url(https://x/fonts/A.ttf)', 'url(https://x/fonts/A.ttf)'],
    ['url(img/fonts/A.ttf)', 'url(img/fonts/A.ttf)'],
  ])('%s', (css, expected) => {
    expect(pointFontsAt(css, base)).toBe(expected);
  });
});
