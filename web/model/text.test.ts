import { describe, expect, it } from 'vitest';
import { displayName, fileStem, isTrashed, notebookOf } from './paths';
import { excerpt, hasArabic, slugify, wholeExcerpt } from './text';

describe('slugify', () => {
  it.each([
    ['Plan the first version', 'plan-the-first-version'],
    ['Weekly review', 'weekly-review'],
    ['Tips & tricks: v2', 'tips-tricks-v2'],
    ['café', 'cafe'],
    ['résumé', 're-sume'],
    ['مُلاحَظة جديدة', 'ملاحظة-جديدة'],
    ['كتـــاب', 'كتاب'],
    // Compatibility forms decompose after lower-casing, so № gives a capital N.
    ['ﬁle №5', 'file-No5'],
    ['  --Hello--  ', 'hello'],
    ['', 'untitled'],
    ['?!… ---', 'untitled'],
    ['note-202403051207', 'note-202403051207'],
  ])('%j → %j', (title, stem) => expect(slugify(title)).toBe(stem));

  it('keeps 60 units, cut after trimming so a stem may end in -', () => {
    expect(slugify('a'.repeat(100))).toBe('a'.repeat(60));
    expect(slugify('a'.repeat(59) + ' b')).toBe('a'.repeat(59) + '-');
  });

  it('never leaves half a surrogate pair at the cut', () => {
    expect(slugify('a'.repeat(59) + '𐐨𐐨')).toBe('a'.repeat(59));
  });
});

describe('excerpt', () => {
  it.each([
    ['only fenced code', '```js\nlet a = 1;\n```\n\n```\nmore\n```', ''],
    ['unclosed fence keeps its code', '```js\nlet a = 1;', 'js let a = 1;'],
    ['headings, tasks and emphasis', '## Today\n- [ ] write *tests*\n  * [x] ship_it', 'Today write tests shipit'],
    ['callouts and quotes', '> [!WARNING]\n> Be careful', 'Be careful'],
    ['images vanish, links keep text and target', 'See ![shot](assets/a.png) and [docs](https://x.y/a-b)', 'See and docs(https://x.y/ab)'],
    ['hyphens go even inside words and dates', 'well-known on 2024-05-01', 'wellknown on 20240501'],
    ['whitespace collapses', ' a \n\n\t b ', 'a b'],
    ['Arabic text', '# عنوان\nنص عربي', 'عنوان نص عربي'],
  ])('%s', (_name, body, text) => expect(excerpt(body)).toBe(text));

  it('keeps the first 120 characters', () => {
    expect(excerpt('word '.repeat(40))).toBe('word '.repeat(24).slice(0, 120));
    expect(excerpt('x'.repeat(119) + '😀')).toBe('x'.repeat(119));
  });

  it('reads a long body from its opening only where the rest cannot change the excerpt', () => {
    // Bodies of a few KB whose markup (fences above all) runs across any place in the opening.
    const pieces = ['word ', 'كلمة ', '😀', '\n', '\n\n', '```\n', '```js\n', '# ', '- [ ] ', '> [!NOTE] ', '![alt](a.png) ', '*', '-', '   ', '\t'];
    let seed = 7;
    const next = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2 ** 31), seed % n);
    let fromOpening = 0;
    for (let i = 0; i < 600; i++) {
      let body = '';
      // Some bodies are mostly markup, so that the opening holds too little text to settle.
      const sparse = i % 5 === 0;
      const length = 1500 + next(4000);
      while (body.length < length) body += sparse && next(3) > 0 ? '```\n' : pieces[next(pieces.length)];
      expect(excerpt(body), body.slice(0, 80)).toBe(wholeExcerpt(body));
      if (body.length > 2048 && !sparse) fromOpening++;
    }
    expect(fromOpening).toBeGreaterThan(300);
    // A fence opened before the cut and closed after it takes the text between.
    const fenced = 'a'.repeat(1900) + '\n```\n' + 'code '.repeat(100) + '\n```\nafter';
    expect(excerpt(fenced)).toBe(wholeExcerpt(fenced));
    expect(excerpt('```\n' + 'x '.repeat(2000) + '\n```\ntail')).toBe('tail');
  });
});

describe('names from paths', () => {
  it.each([
    [undefined, 'Notes'],
    ['', 'Notes'],
    ['inbox', 'Inbox'],
    ['dev-log', 'Dev log'],
    ['work/big__old--ideas', 'Big old ideas'],
    ['work/émile', 'émile'],
    ['ملاحظات', 'ملاحظات'],
    ['2024-plans', '2024 plans'],
  ])('displayName(%j) = %j', (path, name) => expect(displayName(path)).toBe(name));

  it.each([
    ['inbox/welcome.md', 'welcome', 'inbox'],
    ['a/b/Plan.MD', 'Plan', 'a/b'],
    ['top.md', 'top', ''],
    ['x/notes.md.md', 'notes.md', 'x'],
  ])('%s: stem %j, notebook %j', (rel, stem, notebook) => {
    expect(fileStem(rel)).toBe(stem);
    expect(notebookOf(rel)).toBe(notebook);
  });

  it.each([
    ['.trash', true],
    ['.trash/old/deep', true],
    ['.trashcan', false],
    ['inbox/.trash', false],
    ['', false],
  ])('isTrashed(notebook %j) = %s', (notebook, trashed) => expect(isTrashed({ notebook })).toBe(trashed));

  it.each([
    ['abc', false],
    ['مرحبا', true],
    ['mixed ؟', true],
    ['\u0700 Syriac', false],
  ])('hasArabic(%j) = %s', (text, arabic) => expect(hasArabic(text)).toBe(arabic));
});
