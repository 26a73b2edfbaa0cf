// The list's actions on disk run one after another. Each operation re-reads
// the library when it ends, and the next one must start from that: two
// overlapping updates would each write their own stale copy of a note, and
// the later write would undo the earlier change (a pin lost to a status change
// clicked right after it).
let last: Promise<unknown> = Promise.resolve();

export function serial(op: () => Promise<unknown>): Promise<void> {
  const run = last.then(op);
  last = run.catch(() => {});
  return run.then(() => {});
}
