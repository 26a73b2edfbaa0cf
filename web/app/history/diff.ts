// Line diff of two texts, and its compact form with unchanged stretches folded.
// Pure: values in, values out.

export type LineKind = '=' | '+' | '-';

/** `=` in both texts, `+` in the new text only, `-` in the old text only; `gap` folds `count` unchanged lines. */
export type DiffEntry = { kind: LineKind; text: string } | { kind: 'gap'; count: number };
export type LineEntry = Extract<DiffEntry, { kind: LineKind }>;

/** Above this many line pairs the table is not built and the middle becomes all removals, then all additions. */
export const MAX_TABLE_CELLS = 4_000_000;

/**
 * Every line of both texts, each marked as kept, added or removed, in order.
 * Common leading and trailing lines are taken off first, so a small change in
 * a long text costs only the changed stretch; on a tie a removal comes before
 * the addition.
 */
export function lineDiff(oldText: string, newText: string): LineEntry[] {
  const a = oldText.split('\n');
  const b = newText.split('\n');
  let head = 0;
  while (head < a.length && head < b.length && a[head] === b[head]) head++;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail++;

  const out: LineEntry[] = [];
  for (let i = 0; i < head; i++) out.push({ kind: '=', text: a[i] });
  const h = a.length - head - tail;
  const d = b.length - head - tail;
  const oldAt = (g: number) => a[head + g];
  const newAt = (k: number) => b[head + k];

  if (h * d > MAX_TABLE_CELLS) {
    for (let g = 0; g < h; g++) out.push({ kind: '-', text: oldAt(g) });
    for (let k = 0; k < d; k++) out.push({ kind: '+', text: newAt(k) });
  } else {
    // L(g, k): length of the longest common subsequence of the old middle from g and the new middle from k.
    const width = d + 1;
    const table = new Uint32Array((h + 1) * width);
    for (let g = h - 1; g >= 0; g--) {
      const row = g * width;
      const line = oldAt(g);
      for (let k = d - 1; k >= 0; k--) {
        table[row + k] = line === newAt(k) ? table[row + width + k + 1] + 1 : Math.max(table[row + width + k], table[row + k + 1]);
      }
    }
    let x = 0;
    let y = 0;
    while (x < h && y < d) {
      if (oldAt(x) === newAt(y)) {
        out.push({ kind: '=', text: oldAt(x) });
        x++;
        y++;
      } else if (table[(x + 1) * width + y] >= table[x * width + y + 1]) {
        out.push({ kind: '-', text: oldAt(x) });
        x++;
      } else {
        out.push({ kind: '+', text: newAt(y) });
        y++;
      }
    }
    for (; x < h; x++) out.push({ kind: '-', text: oldAt(x) });
    for (; y < d; y++) out.push({ kind: '+', text: newAt(y) });
  }

  for (let i = a.length - tail; i < a.length; i++) out.push({ kind: '=', text: a[i] });
  return out;
}

/** The entries within `context` positions of a change, with each run of the others folded into one gap. */
export function compactDiff(entries: readonly LineEntry[], context = 3): DiffEntry[] {
  const marked = new Uint8Array(entries.length);
  entries.forEach((entry, i) => {
    if (entry.kind === '=') return;
    const last = Math.min(entries.length - 1, i + context);
    for (let j = Math.max(0, i - context); j <= last; j++) marked[j] = 1;
  });
  const out: DiffEntry[] = [];
  let folded = 0;
  entries.forEach((entry, i) => {
    if (!marked[i]) {
      folded++;
      return;
    }
    if (folded > 0) out.push({ kind: 'gap', count: folded });
    folded = 0;
    out.push(entry);
  });
  if (folded > 0) out.push({ kind: 'gap', count: folded });
  return out;
}

/** How many lines the diff adds and removes. */
export function diffCounts(entries: readonly LineEntry[]): { added: number; removed: number } {
  let added = 0;
  let removed = 0;
  for (const entry of entries) {
    if (entry.kind === '+') added++;
    else if (entry.kind === '-') removed++;
  }
  return { added, removed };
}
