import { beforeAll, describe, expect, test } from 'vitest';
import { fileLabelComment, parseFenceInfo, renderCodeBlock } from './codeblock';
import { highlightCode } from './highlight';
import { highlighter, loadHighlighter } from './libs';

beforeAll(async () => {
  await loadHighlighter();
});

describe('parseFenceInfo', () => {
  test.each([
    ['', '', ''],
    ['   ', '', ''],
    ['ts:src/app.ts', 'ts', 'src/app.ts'],
    ['Go', 'go', ''],
    [':file.ts', ':file.ts', ''],
    ['python title="my   app.py"', 'python', 'my app.py'],
    ["python file='x.py'", 'python', 'x.py'],
    ['js filename = a.js extra', 'js', 'a.js'],
    ['js FILE=A.js', 'js', 'A.js'],
    ['ts:a.ts title=""', 'ts', ''],
    ['ts:a.ts title="b.ts"', 'ts', 'b.ts'],
    ['js data-title=x.js', 'js', 'x.js'],
    ['rust {linenos}', 'rust', ''],
  ])('%j', (info, lang, file) => {
    expect(parseFenceInfo(info)).toEqual({ lang, file });
  });
});

describe('file-label comments', () => {
  test.each([
    ['// cmd/main.go', 'cmd/main.go'],
    ['<!-- index.html -->', 'index.html'],
    ['/* style.css */', 'style.css'],
    ['-- schema.sql', 'schema.sql'],
    ['; settings.ini', 'settings.ini'],
    ['// file: app.ts', 'app.ts'],
    ['# filename: x.py', 'x.py'],
    ['  #FILE:Y.PY  ', 'Y.PY'],
    ['# 1.5', '1.5'],
    ['// see app.ts', null],
    ['// my app.ts', null],
    ['// café.ts', null],
    ['// C:\\x\\a.ts', null],
    ['// a.toolongext', null],
    ['// noext', null],
    ['const x = 1; // a.ts', null],
  ])('%j', (line, file) => {
    expect(fileLabelComment(line)).toBe(file);
  });
});

describe('renderCodeBlock', () => {
  const copy = '<button type="button" class="code-copy" title="Copy code">Copy</button>';
  test.each([
    [
      'file in the info string, language label after it',
      'x\n',
      'foo:src/a.x',
      {},
      `<div class="code-block"><div class="code-head"><span class="code-file">src/a.x</span><span class="code-lang">foo</span>${copy}</div><pre class=""><code class="hljs">x</code></pre></div>\n`,
    ],
    [
      'a first-line comment names the file and leaves the code',
      '# a.foo\nx\ny\n',
      'foo',
      { lineNumbers: true },
      `<div class="code-block"><div class="code-head"><span class="code-file">a.foo</span><span class="code-lang">foo</span>${copy}</div><pre class="has-ln"><span class="ln" aria-hidden="true">1\n2</span><code class="hljs">x\ny</code></pre></div>\n`,
    ],
    [
      'a single-line comment block stays code',
      '// a.ts\n',
      'nolang',
      { interactive: false },
      '<div class="code-block"><div class="code-head"><span class="code-lang solo">nolang</span></div><pre class=""><code class="hljs">// a.ts</code></pre></div>\n',
    ],
    [
      'an empty block counts one line',
      '',
      '',
      { lineNumbers: true, interactive: false },
      '<div class="code-block"><div class="code-head"><span class="code-lang solo">code</span></div><pre class="has-ln"><span class="ln" aria-hidden="true">1</span><code class="hljs"></code></pre></div>\n',
    ],
    [
      'hostile labels and code are escaped',
      '<script>"x"</script>\n',
      'a"<b>:<i>.js title="<img src=x onerror=alert(1)>"',
      { interactive: false },
      '<div class="code-block"><div class="code-head"><span class="code-file">&lt;img src=x onerror=alert(1)&gt;</span><span class="code-lang">a&quot;&lt;b&gt;</span></div><pre class=""><code class="hljs">&lt;script&gt;&quot;x&quot;&lt;/script&gt;</code></pre></div>\n',
    ],
  ])('%s', (_name, content, info, ctx, html) => {
    expect(renderCodeBlock(content, info, ctx)).toBe(html);
  });

  test('three lines get numbers 1 to 3', () => {
    expect(renderCodeBlock('a\nb\nc\n', 'txt', { lineNumbers: true })).toContain('<span class="ln" aria-hidden="true">1\n2\n3</span>');
  });

  test('the go example: label from the comment, code from the second line, highlighted', () => {
    const html = renderCodeBlock('// cmd/main.go\npackage main\n', 'go', {});
    expect(html).toContain('<span class="code-file">cmd/main.go</span><span class="code-lang">go</span>');
    expect(html).toContain('<code class="hljs"><span class="hljs-keyword">package</span> main</code>');
  });
});

describe('highlightCode', () => {
  test('exactly the 36 common languages are registered', () => {
    expect(highlighter()!.listLanguages().sort()).toEqual(
      [
        'xml', 'bash', 'c', 'cpp', 'csharp', 'css', 'markdown', 'diff', 'ruby', 'go', 'graphql', 'ini', 'java',
        'javascript', 'json', 'kotlin', 'less', 'lua', 'makefile', 'perl', 'objectivec', 'php', 'php-template',
        'plaintext', 'python', 'python-repl', 'r', 'rust', 'scss', 'shell', 'sql', 'swift', 'yaml', 'typescript',
        'vbnet', 'wasm',
      ].sort(),
    );
  });

  test.each([
    ['alias ts highlights', 'let a = 1', 'ts', '<span class="hljs-keyword">let</span> a = <span class="hljs-number">1</span>'],
    ['unknown language stays plain and escaped', 'let <a>', 'foo', 'let &lt;a&gt;'],
    ['blank code without a language stays plain', '  \n', '', '  \n'],
  ])('%s', (_name, code, lang, html) => {
    expect(highlightCode(code, lang)).toBe(html);
  });

  test('code without a language is detected', () => {
    expect(highlightCode('def f(x):\n    return x\n', '')).toContain('hljs-');
  });
});
