// The slash menu: typing "/" at the start of a line or after a space offers Markdown blocks,
// the date and the user's snippets as completions, filtered by the words after the slash.
import { snippet, type Completion, type CompletionContext, type CompletionResult, type CompletionSection, type CompletionSource } from '@codemirror/autocomplete';
import { codeContext } from './codeContext';

type SectionName = 'Text' | 'Lists' | 'Code' | 'Insert' | 'Snippets';

/** A built-in entry; `template` null means the entry inserts today's date. */
interface SlashCommand {
  section: SectionName;
  label: string;
  keywords: string;
  icon: string;
  hint: string;
  template: string | null;
}

export interface UserSnippet {
  title: string;
  /** The text inserted; a function when it is read only once chosen (a note not yet read whole). */
  body: string | (() => Promise<string>);
}

/** Inserts a snippet whose text comes later, where the slash text was if it is still there, else at the cursor. */
function applyLater(load: () => Promise<string>): Completion['apply'] {
  return (view, _completion, from, to) => {
    const typed = view.state.sliceDoc(from, to);
    void load().then(
      (text) => {
        const here = view.state.sliceDoc(from, to) === typed ? { from, to } : { from: view.state.selection.main.head, to: view.state.selection.main.head };
        view.dispatch({ changes: { ...here, insert: text.trim() }, selection: { anchor: here.from + text.trim().length }, userEvent: 'input.complete' });
      },
      () => {},
    );
  };
}

/** An option of this menu carries its own icon text; other sources' options show their kind. */
interface SlashOption extends Completion {
  icon: string;
}

const COMMANDS: readonly SlashCommand[] = [
  { section: 'Text', label: 'Heading 1', keywords: 'h1 title عنوان', icon: 'H1', hint: '#', template: '# ${Heading}' },
  { section: 'Text', label: 'Heading 2', keywords: 'h2 عنوان', icon: 'H2', hint: '##', template: '## ${Heading}' },
  { section: 'Text', label: 'Heading 3', keywords: 'h3 عنوان', icon: 'H3', hint: '###', template: '### ${Heading}' },
  { section: 'Text', label: 'Heading 4', keywords: 'h4 عنوان', icon: 'H4', hint: '####', template: '#### ${Heading}' },
  { section: 'Text', label: 'Bold', keywords: 'strong عريض', icon: 'B', hint: '**text**', template: '**${text}**' },
  { section: 'Text', label: 'Italic', keywords: 'em مائل', icon: 'I', hint: '*text*', template: '*${text}*' },
  { section: 'Text', label: 'Strikethrough', keywords: 'strike del شطب', icon: 'S', hint: '~~text~~', template: '~~${text}~~' },
  { section: 'Text', label: 'Quote', keywords: 'blockquote اقتباس', icon: '❝', hint: '>', template: '> ${quote}' },
  { section: 'Lists', label: 'Bulleted List', keywords: 'ul bullet قائمة', icon: '•', hint: '-', template: '- ${item}' },
  { section: 'Lists', label: 'Ordered List', keywords: 'ol number numbered مرقمة', icon: '1.', hint: '1.', template: '1. ${item}' },
  { section: 'Lists', label: 'Task', keywords: 'todo checkbox مهمة', icon: '☐', hint: '- [ ]', template: '- [ ] ${task}' },
  { section: 'Code', label: 'Inline Code', keywords: 'code كود', icon: '`', hint: '`code`', template: '`${code}`' },
  { section: 'Code', label: 'Code Block', keywords: 'fence pre كود', icon: '{}', hint: '```lang', template: '```${lang}\n${}\n```' },
  {
    section: 'Code',
    label: 'Table',
    keywords: 'grid جدول',
    icon: '▦',
    hint: '| a | b |',
    template: '| ${Column} | Column |\n| --- | --- |\n|  |  |',
  },
  { section: 'Insert', label: 'Link', keywords: 'url href لينك رابط', icon: '🔗', hint: '[text](url)', template: '[${text}](${url})' },
  { section: 'Insert', label: 'Image', keywords: 'img picture صورة', icon: '▣', hint: '![alt](url)', template: '![${alt}](${url})' },
  { section: 'Insert', label: 'Horizontal Rule', keywords: 'hr divider line فاصل', icon: '—', hint: '---', template: '---\n' },
  { section: 'Insert', label: 'Note callout', keywords: 'note alert info تنبيه', icon: 'i', hint: '> [!NOTE]', template: '> [!NOTE]\n> ${text}' },
  { section: 'Insert', label: 'Tip callout', keywords: 'tip alert نصيحة', icon: '✦', hint: '> [!TIP]', template: '> [!TIP]\n> ${text}' },
  {
    section: 'Insert',
    label: 'Warning callout',
    keywords: 'warning alert تحذير',
    icon: '!',
    hint: '> [!WARNING]',
    template: '> [!WARNING]\n> ${text}',
  },
  { section: 'Insert', label: "Today's date", keywords: 'date now تاريخ النهارده', icon: '◷', hint: 'YYYY-MM-DD', template: null },
];

const SECTIONS: Record<SectionName, CompletionSection> = {
  Text: { name: 'Text', rank: 0 },
  Lists: { name: 'Lists', rank: 1 },
  Code: { name: 'Code', rank: 2 },
  Insert: { name: 'Insert', rank: 3 },
  Snippets: { name: 'Snippets', rank: 4 },
};

// The slash stands at the line start or after white space; the query is letters and digits of
// any script, apostrophes, spaces and hyphens.
const TRIGGER = /(?:^|\s)\/([\p{L}\p{N}' -]*)$/u;
const TRIGGER_AFTER_SPACE = /\s\/([\p{L}\p{N}' -]*)$/u;
const MAX_QUERY = 24;
// Enough of the line before the caret to hold the longest query (two units per code point),
// the slash and the white space before it; a slash further back opens nothing anyway.
const LOOK_BACK = 2 * MAX_QUERY + 2;

// Templates are parsed once; each parsed snippet applies itself and manages its fields.
const commandApply = new Map(COMMANDS.map((c) => [c, c.template === null ? null : snippet(c.template)]));

/** The user's local calendar date as YYYY-MM-DD (the day on the user's wall clock, not UTC's). */
export function localDate(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${String(now.getFullYear()).padStart(4, '0')}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/**
 * The slash menu's completion source. `isOn` and `getSnippets` are read at every call, so the
 * caller may hand in getters over values that change without rebuilding the editor.
 */
export function slashSource(isOn: () => boolean, getSnippets: () => readonly UserSnippet[]): CompletionSource {
  return (context: CompletionContext): CompletionResult | null => {
    const line = context.state.doc.lineAt(context.pos);
    const start = Math.max(line.from, context.pos - LOOK_BACK);
    const before = context.state.sliceDoc(start, context.pos);
    const m = (start === line.from ? TRIGGER : TRIGGER_AFTER_SPACE).exec(before);
    if (!m) return null;
    if (!isOn() || codeContext(context.state, context.pos) !== null) return null;
    const typed = m[1];
    if ([...typed].length >= MAX_QUERY) return null;
    const query = typed.trim().toLowerCase();

    const options: SlashOption[] = [];
    const today = localDate(new Date());
    for (const c of COMMANDS) {
      if (query && !`${c.label} ${c.keywords}`.toLowerCase().includes(query)) continue;
      options.push({
        label: c.label,
        detail: c.hint,
        icon: c.icon,
        section: SECTIONS[c.section],
        apply: commandApply.get(c) ?? today,
      });
    }
    for (const s of getSnippets()) {
      if (query && !s.title.toLowerCase().includes(query)) continue;
      const apply = typeof s.body === 'string' ? s.body.trim() : applyLater(s.body);
      options.push({ label: s.title, detail: 'snippet', icon: '✂', section: SECTIONS.Snippets, apply });
    }
    if (options.length === 0) return null;
    return { from: context.pos - typed.length - 1, options, filter: false };
  };
}

const KIND_ICONS: Readonly<Record<string, string>> = {
  keyword: 'kw',
  function: 'ƒ',
  method: 'ƒ',
  variable: 'x',
  property: 'p',
  type: 'T',
  class: 'C',
  constant: 'c',
  text: 'ab',
  namespace: '{}',
  interface: 'I',
  enum: 'E',
  tag: '<>',
};

/** The short text in an option's icon box: its own icon, else one derived from its kind. */
export function iconText(completion: Completion): string {
  if ('icon' in completion && typeof completion.icon === 'string') return completion.icon;
  // A kind may list several space-separated classes; the first names it.
  const kind = (completion.type ?? '').trim().split(/\s+/)[0];
  const known = KIND_ICONS[kind];
  if (known !== undefined) return known;
  return [...kind].length <= 3 ? kind : [...kind][0];
}

/** The icon box drawn before each option's label (an `addToOptions` entry). */
export const optionIcon = {
  render(completion: Completion): Node | null {
    const box = document.createElement('div');
    box.className = 'slash-icon';
    box.setAttribute('aria-hidden', 'true');
    box.textContent = iconText(completion);
    return box;
  },
  // Before the label, which the library places at 50.
  position: 20,
};
