import { describe, expect, test } from 'vitest';
import { CALLOUT_KINDS } from './callouts';
import { featureFlags } from './context';
import { renderMarkdown } from './renderer';

const flags = featureFlags(false, false, false);
const open = (key: string) =>
  `<div class="callout callout-${key}"><div class="callout-title"><svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${CALLOUT_KINDS[key].icon}</svg>${CALLOUT_KINDS[key].title}</div>\n`;

describe('callouts', () => {
  test.each([
    ['marker line, then text', '> [!TIP]\n> First line', `${open('tip')}<p>First line</p>\n</div>\n`],
    ['marker alone', '> [!WARNING]', `${open('warning')}</div>\n`],
    ['words after the marker', '> [!NOTE] a few words', `${open('note')}<p>a few words</p>\n</div>\n`],
    ['any letter case, trailing tabs', '> [!cAuTiOn]\t\n> x', `${open('caution')}<p>x</p>\n</div>\n`],
    ['later paragraphs', '> [!IMPORTANT]\n>\n> para', `${open('important')}\n<p>para</p>\n</div>\n`],
    ['unknown kind stays a quote', '> [!INFO]\n> x', '<blockquote>\n<p>[!INFO]\nx</p>\n</blockquote>\n'],
    ['marker not first', '> x [!NOTE]', '<blockquote>\n<p>x [!NOTE]</p>\n</blockquote>\n'],
    ['first block a list', '> - [!NOTE]', '<blockquote>\n<ul>\n<li>[!NOTE]</li>\n</ul>\n</blockquote>\n'],
    [
      'a nested quote is handled on its own',
      '> [!TIP]\n> > [!NOTE]\n> > inner\n>\n> outer',
      `${open('tip')}${open('note')}<p>inner</p>\n</div>\n<p>outer</p>\n</div>\n`,
    ],
    [
      'an ordinary nested quote keeps the outer box closing right',
      '> [!TIP]\n> > q\n>\n> after',
      `${open('tip')}\n<blockquote>\n<p>q</p>\n</blockquote>\n<p>after</p>\n</div>\n`,
    ],
  ])('%s', (_name, md, html) => {
    expect(renderMarkdown(md, flags)).toBe(html);
  });
});
