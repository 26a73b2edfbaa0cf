import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { isPackedFields, makeBareNotes, packedFields, parseListed, parseNote, serializeNote, type Note, type NoteSource } from './note';
import { excerpt, listExcerpt } from './text';
import { STATUSES } from './status';

const NOW = new Date(2025, 2, 4, 5, 6, 7); // 2025-03-04T05:06:07 local

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

const fm = (...lines: string[]) => ['---', ...lines, '---', '', 'body'].join('\n');

describe('parseNote', () => {
  // [case, rel, file text, expected fields]
  const cases: Array<[string, string, string, Partial<Note>]> = [
    ['complete file', 'inbox/a.md', fm('title: Plan', 'status: done', 'tags: [x, y]', 'pinned: true', 'created: 2024-01-02T03:04:05', 'updated: 2024-02-03T04:05:06'),
      { notebook: 'inbox', title: 'Plan', status: 'done', tags: ['x', 'y'], pinned: true, created: '2024-01-02T03:04:05', updated: '2024-02-03T04:05:06', body: 'body' }],
    ['leading blank line: no front matter', 'a.md', '\n---\ntitle: x\n---\nbody', { title: 'a', notebook: '', body: '\n---\ntitle: x\n---\nbody' }],
    ['byte-order mark: no front matter', 'a.md', '\uFEFF---\ntitle: x\n---\nb', { title: 'a', body: '\uFEFF---\ntitle: x\n---\nb' }],
    ['"--- " opening: no front matter', 'a.md', '--- \ntitle: x\n---\nb', { title: 'a', body: '--- \ntitle: x\n---\nb' }],
    ['never closed: whole text is the body', 'a.md', '---\ntitle: x\nbody', { title: 'a', body: '---\ntitle: x\nbody' }],
    ['a horizontal rule closes an open block', 'a.md', '---\ntitle: x\nsome text\n---\nrest', { title: 'x', body: 'rest' }],
    ['second hyphen line right after the first does not close', 'a.md', '---\n---\nbody', { title: 'a', body: '---\n---\nbody' }],
    ['text after the closing hyphens starts the body', 'a.md', '---\ntitle: x\n---tail\n\n\nnext', { title: 'x', body: 'tail\n\n\nnext' }],
    ['all line feeds at the start of the body go', 'a.md', '---\ntitle: x\n---\n\n\n\nbody\n\n', { body: 'body\n\n' }],
    ['CRLF reads as LF; a lone CR stays', 'n/a.md', '---\r\ntitle: x\r\n---\r\n\r\none\r\ntwo\rthree', { title: 'x', body: 'one\ntwo\rthree' }],
    ['keys are trimmed and case-folded', 'a.md', fm('TITLE : Big'), { title: 'Big' }],
    ['"Title:" sets the title', 'a.md', fm('Title: x'), { title: 'x' }],
    ['a line starting with a colon is ignored', 'a.md', fm(':x', 'title'), { title: 'a' }],
    ['a later key wins', 'a.md', fm('title: one', 'title: two'), { title: 'two' }],
    ['empty title falls back to the stem', 'x/My Note.MD', fm('title: '), { title: 'My Note', notebook: 'x' }],
    ['status is case sensitive', 'a.md', fm('status: Done'), { status: 'active' }],
    ['unknown status', 'a.md', fm('status: later'), { status: 'active' }],
    ['quoted status', 'a.md', fm('status: "on-hold"'), { status: 'on-hold' }],
    ['pinned True', 'a.md', fm('pinned: True'), { pinned: false }],
    ['pinned yes', 'a.md', fm('pinned: yes'), { pinned: false }],
    ['pinned 1', 'a.md', fm('pinned: 1'), { pinned: false }],
    ['pinned with a comment', 'a.md', fm('pinned: true # for now'), { pinned: true }],
    ['comment after whitespace', 'a.md', fm('title: Fix it # later'), { title: 'Fix it' }],
    ['# without whitespace before it is text', 'a.md', fm('title: Issue#12'), { title: 'Issue#12' }],
    ['# inside a quoted string is text', 'a.md', fm('title: "a # b" # c'), { title: 'a # b' }],
    ['an unclosed quote protects nothing', 'a.md', fm('title: "a # b'), { title: '"a' }],
    ['JSON escapes are decoded', 'a.md', fm('title: "say \\"hi\\" \\\\ \\u0041\\n"'), { title: 'say "hi" \\ A\n' }],
    ['invalid JSON: text between the quotes', 'a.md', fm('title: "a\\q"'), { title: 'a\\q' }],
    ['quotes at both ends only', 'a.md', fm('title: "a" and "b"'), { title: 'a" and "b' }],
    ['a lone double quote is empty', 'a.md', fm('title: "'), { title: 'a' }],
    ['single quotes are stripped, inner text kept', 'a.md', fm("title: 'it''s'"), { title: "it''s" }],
    ['tags without brackets', 'a.md', fm('tags: a, b'), { tags: ['a', 'b'] }],
    ['tags: a leading # after whitespace is a comment', 'a.md', fm('tags: #a'), { tags: [] }],
    ['tags: empty items dropped, duplicates kept', 'a.md', fm('tags: [a, , b, a]'), { tags: ['a', 'b', 'a'] }],
    ['tags: one leading # removed', 'a.md', fm('tags: [#x,##y, "#z"]'), { tags: ['x', '#y', 'z'] }],
    ['tags: quoted commas and quotes', 'a.md', fm('tags: ["a, b", "say \\"x\\"", \'c\']'), { tags: ['a, b', 'say "x"', 'c'] }],
    ['tags: empty list', 'a.md', fm('tags: []'), { tags: [] }],
    ['tags: absent', 'a.md', fm('title: t'), { tags: [] }],
    ['other keys are ignored', 'a.md', fm('author: me', 'title: t'), { title: 't' }],
  ];

  it.each(cases)('%s', (_name, rel, text, expected) => {
    const note = parseNote(rel, text, 0);
    expect(note).toMatchObject({ rel, ...expected });
  });

  it('fills missing times: created is now, updated is the file time, else now', () => {
    const fileTime = new Date(2024, 11, 24, 18, 30, 5).getTime();
    expect(parseNote('a.md', 'x', fileTime)).toMatchObject({
      created: '2025-03-04T05:06:07',
      updated: '2024-12-24T18:30:05',
      modifiedMs: fileTime,
    });
    expect(parseNote('a.md', 'x', 0).updated).toBe('2025-03-04T05:06:07');
    expect(parseNote('a.md', 'x').updated).toBe('2025-03-04T05:06:07');
    expect(parseNote('a.md', fm('updated: '), fileTime).updated).toBe('2024-12-24T18:30:05');
  });
});

describe('serializeNote', () => {
  const base: Note = parseNote('inbox/plan.md', '', 0);

  it('writes all six keys in order, quoting only where needed', () => {
    const text = serializeNote({
      ...base,
      title: 'Plan: v2',
      status: 'on-hold',
      tags: ['mvp', 'issue#12'],
      pinned: false,
      created: '2024-05-01T10:20:30',
      updated: '2024-05-02T08:00:00',
      body: 'line 1\nline 2',
    });
    expect(text).toBe(
      [
        '---',
        'title: "Plan: v2"',
        'status: on-hold',
        'tags: [mvp, "issue#12"]',
        'pinned: false',
        'created: 2024-05-01T10:20:30',
        'updated: 2024-05-02T08:00:00',
        '---',
        '',
        'line 1\nline 2',
      ].join('\n'),
    );
  });

  it.each([
    ['plain', 'Weekly review', 'Weekly review'],
    ['Arabic stays bare', 'ملاحظة سريعة', 'ملاحظة سريعة'],
    ['empty', '', ''],
    ['leading space', ' x', '" x"'],
    ['trailing tab', 'x\t', '"x\\t"'],
    ['brackets', 'a [b]', '"a [b]"'],
    ['braces', '{a}', '"{a}"'],
    ['single quote', "it's", '"it\'s"'],
    ['backslash with a colon', 'C:\\dir', '"C:\\\\dir"'],
    ['line feed', 'one\ntwo', '"one\\ntwo"'],
    ['carriage return', 'one\rtwo', '"one\\rtwo"'],
  ])('title %s', (_name, title, written) => {
    const line = serializeNote({ ...base, title }).split('\n')[1];
    expect(line).toBe(`title: ${written}`);
  });

  it('an empty title reads back as the file stem', () => {
    expect(parseNote('inbox/plan.md', serializeNote({ ...base, title: '' })).title).toBe('plan');
  });

  it('a file without front matter gains a full block; CRLF is gone on save', () => {
    const read = parseNote('a.md', '---\r\nauthor: me\r\ntitle: T\r\n---\r\nx\r\ny', 0);
    const written = serializeNote(read);
    expect(written).not.toContain('\r');
    expect(written).toContain('\nauthor: me\n---\n');
    expect(written.endsWith('\n\nx\ny')).toBe(true);
    const bare = serializeNote(parseNote('b.md', 'just text', 0));
    expect(bare).toBe(
      '---\ntitle: b\nstatus: active\ntags: []\npinned: false\ncreated: 2025-03-04T05:06:07\nupdated: 2025-03-04T05:06:07\n---\n\njust text',
    );
  });
});

describe('front-matter lines of other tools', () => {
  const SIX = ['title: T', 'status: done', 'tags: [a]', 'pinned: false', 'created: 2024-01-01T00:00:00', 'updated: 2024-01-02T00:00:00'];
  const file = (...block: string[]) => ['---', ...block, '---', '', 'body'].join('\n');
  // [case, block as read, lines written after the six, fields read]
  const cases: Array<[string, string[], string[], Partial<Note>]> = [
    ['only the six: nothing kept', SIX, [], { title: 'T', status: 'done' }],
    ['foreign scalar keys, before and after', ['description: A page', ...SIX, 'ms.date: 01/02/2024', 'keywords: x, y'],
      ['description: A page', 'ms.date: 01/02/2024', 'keywords: x, y'], { title: 'T' }],
    ['a list under a foreign key', ['title: T', 'authors:', '  - ann', '  - bob', 'aliases:', '- one', '- two', 'status: done'],
      ['authors:', '  - ann', '  - bob', 'aliases:', '- one', '- two'], { title: 'T', status: 'done' }],
    ['comment and blank lines', ['# written by a generator', 'title: T', '', '  # indented comment', 'x: 1'],
      ['# written by a generator', '', '  # indented comment', 'x: 1'], { title: 'T' }],
    ['a duplicated own key is replaced, not kept', ['title: One', 'title: Two', 'Status : done'], [], { title: 'Two', status: 'done' }],
    ['tags followed by an indented list: the list goes with the key', ['tags:', '  - a', '  - b', 'other: x'], ['other: x'], { tags: [] }],
    ['an own key inside a foreign mapping is read as today, its siblings kept', ['seo:', '  title: Inner', '  robots: none', 'next: 1'],
      ['seo:', '  robots: none', 'next: 1'], { title: 'Inner' }],
    ['lines without a key are kept', ['title: T', 'just words', ':odd'], ['just words', ':odd'], { title: 'T' }],
  ];

  it.each(cases)('%s', (_name, block, kept, fields) => {
    const note = parseNote('inbox/n.md', file(...block), 0);
    expect(note).toMatchObject(fields);
    const written = serializeNote(note).split('\n');
    expect(written.slice(1, 7).map((line) => line.split(':')[0])).toEqual(['title', 'status', 'tags', 'pinned', 'created', 'updated']);
    expect(written.slice(7, written.indexOf('---', 1))).toEqual(kept);
  });

  it('a note with only the six is written byte for byte as before', () => {
    const text = file(...SIX);
    expect(serializeNote(parseNote('inbox/n.md', text, 0))).toBe(text);
  });

  it('read, change, write, read keeps every foreign line', () => {
    const original = file('description: Copy a file', 'keywords:', '  - cp', '  - copy', ...SIX, '# end');
    const once = parseNote('inbox/n.md', original, 0);
    const changed = serializeNote({ ...once, title: 'New: title', status: 'on-hold', tags: ['x', 'y'], body: 'edited' });
    const again = parseNote('inbox/n.md', changed, 0);
    expect(again).toMatchObject({ title: 'New: title', status: 'on-hold', tags: ['x', 'y'], body: 'edited', keptLines: once.keptLines });
    expect(changed).toContain('\ndescription: Copy a file\nkeywords:\n  - cp\n  - copy\n# end\n---\n');
    expect(serializeNote(again)).toBe(changed);
  });
});

// Seeded so that a failure can be replayed; the case number is in the message.
function mulberry32(seed: number) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

describe('write then read gives the same note', () => {
  const ALPHABET = [
    ...'abcXYZ019 ', ':', '#', '"', "'", '\\', ',', '[', ']', '{', '}', '-', '\t', '\n', '/',
    ...'ملاحظةعربي', '\u064E', 'é', '😀', '—',
  ];
  const rnd = mulberry32(20250304);
  const pick = <T,>(list: readonly T[]) => list[Math.floor(rnd() * list.length)];
  const word = (min: number, max: number) =>
    Array.from({ length: min + Math.floor(rnd() * (max - min + 1)) }, () => pick(ALPHABET)).join('');
  // Tags are read back trimmed and without one leading `#`: generate them in that form.
  const tag = () => {
    const t = word(1, 10).trim().replace(/^#+/, '').trim();
    return t === '' ? 'x' : t;
  };
  const BODY_LINES = ['', '---', '# Heading', 'text: with colon', '- [ ] task', '```js\ncode\n```', 'سطر عربي', 'tags: [x]'];
  const body = () => {
    const lines = Array.from({ length: Math.floor(rnd() * 6) }, () => pick(BODY_LINES));
    return lines.join('\n').replace(/^\n+/, '');
  };

  it('for 400 random notes, over two cycles', () => {
    for (let n = 0; n < 400; n++) {
      const note: Note = {
        rel: 'inbox/x.md',
        notebook: 'inbox',
        title: word(1, 24),
        status: pick(STATUSES),
        tags: Array.from({ length: Math.floor(rnd() * 4) }, tag),
        pinned: rnd() < 0.5,
        created: '2024-01-02T03:04:05',
        updated: '2024-06-07T08:09:10',
        body: body(),
        modifiedMs: 0,
      };
      const first = serializeNote(note);
      const read = parseNote(note.rel, first, 0);
      expect(read, `case ${n}: ${JSON.stringify(first)}`).toEqual(note);
      expect(serializeNote(read), `case ${n}`).toBe(first);
    }
  });
});

describe('a note listed by its head shows what its whole text shows', () => {
  const fence = '```ts\n' + 'const x = 1;\n'.repeat(100) + '```\n';
  const cases: [string, string][] = [
    ['no front matter', '# Heading\n\n' + 'plain words here '.repeat(20)],
    ['long front matter', '---\ntitle: Long\n' + 'extra: value\n'.repeat(60) + 'tags: [a, b]\n---\n\n' + 'body words '.repeat(30)],
    ['a fence at the top', '---\ntitle: Fenced\n---\n\n' + fence + 'after the fence'],
    ['CRLF', '---\r\ntitle: Windows\r\nstatus: done\r\n---\r\n\r\n' + '- [ ] task line\r\n'.repeat(20)],
    ['Arabic', '---\ntitle: ملاحظة\ntags: [عربي]\n---\n\n' + 'نص عربي طويل في الملاحظة '.repeat(12)],
    ['images between words', '---\ntitle: Shots\n---\n' + '![pic](assets/a-long-image-name.png) word\n'.repeat(40)],
    ['a front matter that never closes', '---\ntitle: open\n' + 'words '.repeat(50)],
    ['a fence after the opening words', '---\ntitle: Prose\n---\n\n' + 'opening words of the note '.repeat(6) + '\n\n' + fence + 'after'],
    // A pair of fences across lines, and one the head leaves open on the line the pair closes.
    ['fences that pair across lines', '---\ntitle: Pairs\n---\nshort words first\nx ```open\n' + 'middle words inside the pair\n'.repeat(8) + 'close``` then ```never closed here\n' + 'tail words '.repeat(60) + '\n```\nafter the fences ' + 'end words '.repeat(20)],
  ];
  // The host's cut: the whole block, then `n` more characters (never between CR and LF).
  function headOf(text: string, n: number) {
    let body = 0;
    if (text.startsWith('---\n') || text.startsWith('---\r\n')) {
      const close = text.indexOf('\n---', text[3] === '\r' ? 5 : 4);
      if (close >= 0) body = close + 4;
    }
    let end = Math.min(text.length, body + n);
    if (end > body && end < text.length && text[end - 1] === '\r') end--;
    return { content: text.slice(0, end), complete: end === text.length };
  }
  it.each(cases)('%s', (_name, text) => {
    const whole = parseNote('inbox/x.md', text, 42);
    const { body: _body, ...fields } = whole;
    for (let n = 0; n <= text.length; n += 7) {
      const note = parseListed({ rel: 'inbox/x.md', modified_ms: 42, ...headOf(text, n) });
      const { body, partial, ...listed } = note;
      expect(listed, `cut at ${n}`).toEqual(fields);
      if (!partial) expect(body).toBe(whole.body);
      const shown = listExcerpt(note);
      if (shown !== null) expect(shown, `cut at ${n}`).toBe(excerpt(whole.body));
    }
    // The host's head (half a kilobyte of body) settles the excerpt, but where markup fills it (the fences, the images).
    const host = listExcerpt(parseListed({ rel: 'inbox/x.md', modified_ms: 42, ...headOf(text, 512) }));
    expect(host === null).toBe(['a fence at the top', 'images between words', 'fences that pair across lines'].includes(_name));
  });
});

describe('bare notes, known by their packed fields', () => {
  const bare = (rel: string, title: string): NoteSource => ({
    rel,
    content: '',
    modified_ms: 5,
    bare: true,
    fields: [rel, 5, 1, title, 'active', ['a'], 1, '2024-01-01T00:00:00', '2024-01-02T00:00:00'] as unknown as NoteSource['fields'],
    excerpt: 'x',
  });

  it('read back every field as written', () => {
    for (const text of ['---\ntitle: Alpha\ntags: [work, idea]\n---\nbody', '---\ntitle: عنوان\nstatus: done\npinned: true\nsource: web\n---\n', 'no front matter']) {
      const { body: _body, ...fields } = parseNote('ملاحظات/ب.md', text, 1700000000002);
      const packed = packedFields(fields, false);
      expect(isPackedFields(JSON.parse(JSON.stringify(packed)))).toBe(true);
      const note = parseListed({ rel: fields.rel, content: '', modified_ms: fields.modifiedMs, bare: true, fields: packed as unknown as NoteSource['fields'] });
      expect({ ...note, body: undefined, partial: undefined }).toEqual({ ...fields, body: undefined, partial: undefined });
    }
  });

  it('are refused where a field is not of its type', () => {
    const good = ['nb/a.md', 1, 1, 't', 'active', [], 0, '', ''];
    expect(isPackedFields(good)).toBe(true);
    for (const bad of [{}, ['nb/a.md', 1], ['nb/b.md', '1', 1, 't', 'active', [], 0, '', ''], ['nb/a.md', 1, 1, 't', 'active', [2], 0, '', ''], ['nb/a.md', 1, 2, 't', 'active', [], 0, '', ''], [...good, 'kept']]) {
      expect(isPackedFields(bad)).toBe(false);
    }
  });

  it('are handed over by the listing as made, each to its own source, as it would make them', () => {
    const [early, late] = [bare('nb/one.md', 'One'), bare('nb/two.md', 'Two')];
    const fresh = parseListed(early);
    makeBareNotes([early]);
    const made = parseListed(early);
    expect(parseListed(early)).toBe(made);
    expect({ ...made }).toEqual({ ...fresh });
    expect(parseListed(late).title).toBe('Two');
  });

  it('take their notebook from their own rel, whatever note was made before', () => {
    const rels = ['one.md', 'nb/a.md', 'nb/b.md', 'nbx/c.md', 'mb/d.md', 'nb/sub/e.md', 'nb/f.md', 'n/g.md', 'top.md', 'ملاحظات/ح.md', 'ملاحظات/ط.md', '.trash/nb/i.md'];
    const sources = rels.map((rel) => bare(rel, rel));
    makeBareNotes(sources);
    expect(sources.map((source) => parseListed(source).notebook)).toEqual(rels.map((rel) => rel.slice(0, Math.max(0, rel.lastIndexOf('/')))));
  });
});
