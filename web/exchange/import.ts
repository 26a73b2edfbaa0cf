// Files from elsewhere turned into notes: HTML converted to Markdown, Markdown
// and text taken over with their first heading as the title, files that are
// note files already kept as they are.
import TurndownService from 'turndown';

/** What a file becomes before it is written as a note. */
export interface ParsedImport {
  title: string;
  body: string;
  tags: string[];
  /** The whole text, when the file already opens with a front-matter block. */
  frontMatter?: string;
}

/** The last segment of a path (`/` or `\` separated) without its last extension. */
export function baseName(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  const dot = name.lastIndexOf('.');
  return dot >= 0 ? name.slice(0, dot) : name;
}

let converter: TurndownService | null = null;

function turndown(): TurndownService {
  if (converter) return converter;
  const service = new TurndownService({ headingStyle: 'atx', codeBlockStyle: 'fenced', bulletListMarker: '-', emDelimiter: '_' });
  service.addRule('fencedLang', {
    filter: (node) => node.nodeName === 'PRE' && node.querySelector('code') !== null,
    replacement: (_content, node) => {
      const code = (node as HTMLElement).querySelector('code')!;
      const lang = /(?:^|\s)(?:language|lang)-(\S+)/.exec(code.getAttribute('class') ?? '')?.[1] ?? '';
      const text = (code.textContent ?? '').replace(/\n$/, '');
      return '\n\n```' + lang + '\n' + text + '\n```\n\n';
    },
  });
  service.addRule('strike', { filter: ['del', 's'], replacement: (content) => `~~${content}~~` });
  service.addRule('taskBox', {
    filter: (node) => node.nodeName === 'INPUT' && (node as HTMLInputElement).type === 'checkbox',
    replacement: (_content, node) => ((node as HTMLInputElement).checked ? '[x] ' : '[ ] '),
  });
  converter = service;
  return service;
}

/** Markdown of an HTML fragment. */
export function htmlToMarkdown(html: string): string {
  return turndown().turndown(html);
}

const isHtml = (path: string) => /\.html?$/i.test(path);

function parseHtml(path: string, text: string): ParsedImport {
  // An inert document: nothing in it runs or loads.
  const doc = new DOMParser().parseFromString(text, 'text/html');
  for (const element of doc.querySelectorAll('script, style, noscript, iframe')) element.remove();
  const h1 = doc.querySelector('h1');
  const heading = h1?.textContent?.trim() ?? '';
  const title = doc.title.trim() || heading || baseName(path);
  if (h1 && heading === title) h1.remove();
  const content = doc.querySelector('main, article') ?? doc.body;
  return { title, body: htmlToMarkdown(content?.innerHTML ?? '').trim() + '\n', tags: [] };
}

const HEADING = /^\s*#[^\S\n]+(.*)\n+/;

/** What one chosen file becomes. */
export function parseImportedFile(path: string, text: string): ParsedImport {
  if (isHtml(path)) return parseHtml(path, text);
  const source = text.replace(/^\uFEFF/, '').replace(/\r\n/g, '\n');
  if (source.startsWith('---\n') && source.indexOf('\n---', 4) >= 0) {
    return { title: baseName(path), body: source, tags: [], frontMatter: source };
  }
  const heading = HEADING.exec(source);
  if (heading && heading[1].trim() !== '') return { title: heading[1].trim(), body: source.slice(heading[0].length), tags: [] };
  return { title: baseName(path), body: source, tags: [] };
}

