// Writes a deterministic library of notes for benchmarks:
//   node bench/generate-library.mjs <notes-root> <count>
// Notes sit in nested notebooks, carry front matter, and mix English and Arabic
// paragraphs, lists, tasks, code fences and tables: about 3 KB at the median,
// with one note in twenty near 30 KB. The same count always gives the same files.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [root, countArg] = process.argv.slice(2);
if (!root || !countArg) {
  console.error('usage: node bench/generate-library.mjs <notes-root> <count>');
  process.exit(2);
}
const count = Number(countArg);

let seed = 0x2f6e2b1;
function rand() {
  // mulberry32: small, fast and the same everywhere.
  seed |= 0;
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (xs) => xs[Math.floor(rand() * xs.length)];
const int = (lo, hi) => lo + Math.floor(rand() * (hi - lo + 1));

const en = ('the note sync editor render search index folder branch commit preview table callout task diagram ' +
  'math emoji export import backup history version conflict remote local file notebook tag status pinned draft ' +
  'review release build test bench cache query parser token layout theme font window shell bridge command').split(' ');
const ar = ('ملاحظة دفتر بحث نسخة مزامنة ملف مجلد تعديل عرض جدول مهمة رمز خط نص سطر عنوان وسم حالة مثبت مسودة ' +
  'مراجعة إصدار اختبار قياس ذاكرة استعلام').split(' ');
const langs = ['ts', 'js', 'python', 'bash', 'cpp', 'rust', 'go', 'sql', 'json'];
const statuses = ['active', 'active', 'active', 'on-hold', 'done', 'dropped'];
const tagPool = ['work', 'idea', 'bug', 'adr', 'git', 'perf', 'ui', 'arabic', 'sync', 'docs', 'meeting', 'todo'];

const words = (pool, n) => Array.from({ length: n }, () => pick(pool)).join(' ');
const sentence = (pool) => {
  const s = words(pool, int(6, 16));
  return s[0].toUpperCase() + s.slice(1) + '.';
};
const paragraph = (pool) => Array.from({ length: int(2, 5) }, () => sentence(pool)).join(' ');

function block() {
  const r = rand();
  if (r < 0.35) return paragraph(en);
  if (r < 0.5) return paragraph(ar);
  if (r < 0.62) return Array.from({ length: int(3, 6) }, () => `- ${words(en, int(3, 8))}`).join('\n');
  if (r < 0.74) return Array.from({ length: int(3, 6) }, () => `- [${rand() < 0.4 ? 'x' : ' '}] ${words(en, int(3, 7))}`).join('\n');
  if (r < 0.88) {
    const lines = Array.from({ length: int(4, 12) }, () => `  ${words(en, int(2, 6)).replace(/ /g, '_')}(${int(0, 99)});`);
    return '```' + pick(langs) + '\n' + `function ${pick(en)}() {\n${lines.join('\n')}\n}` + '\n```';
  }
  const cols = int(2, 4);
  const row = () => '| ' + Array.from({ length: cols }, () => words(en, int(1, 3))).join(' | ') + ' |';
  return [row(), '|' + ' --- |'.repeat(cols), ...Array.from({ length: int(2, 6) }, row)].join('\n');
}

function note(i) {
  const big = i % 20 === 7;
  const target = big ? int(27000, 33000) : Math.round(2400 * Math.exp((rand() - 0.5) * 1.2));
  const title = (i % 5 === 0 ? words(ar, int(2, 4)) : words(en, int(2, 5))) + ` ${i}`;
  const tags = Array.from({ length: int(0, 3) }, () => pick(tagPool));
  const day = String(1 + (i % 28)).padStart(2, '0');
  const stamp = `2026-${String(1 + (i % 12)).padStart(2, '0')}-${day}T${String(i % 24).padStart(2, '0')}:00:00`;
  let body = `\n## ${words(en, int(2, 4))}\n`;
  while (body.length < target) body += '\n' + block() + '\n';
  return ['---', `title: ${title}`, `status: ${pick(statuses)}`, `tags: [${[...new Set(tags)].join(', ')}]`,
    `pinned: ${i % 97 === 0}`, `created: ${stamp}`, `updated: ${stamp}`, '---', body].join('\n');
}

const top = ['work', 'personal', 'research', 'dev-log', 'snippets', 'inbox', 'archive', 'projects'];
const notebooks = [];
for (const t of top) {
  notebooks.push(t);
  for (let j = 0; j < 4; j++) {
    notebooks.push(`${t}/${pick(en)}-${j}`);
    if (rand() < 0.5) notebooks.push(`${t}/${pick(en)}-${j}/${pick(en)}-deep`);
  }
}
for (let i = 0; i < count; i++) {
  const dir = join(root, notebooks[i % notebooks.length]);
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, `note-${String(i).padStart(5, '0')}.md`), note(i));
}
console.log(`${count} notes in ${notebooks.length} notebooks under ${root}`);
