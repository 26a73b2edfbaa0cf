// Ticking a task box in the preview: flipping the marker on the clicked task's own source line.
import { featureFlags, type FeatureFlags } from './context';
import { getRenderer } from './renderer';
import { taskLinesOf, toggleTaskLine } from './tasks';

const ALL_ON = featureFlags(true, true, true);

/**
 * The body with the n-th rendered task item's marker flipped ("[ ]" <-> "[x]", "[X]" -> "[ ]").
 * Tasks are found by parsing with the same renderer as the preview, so the numbering matches
 * the boxes' `data-task`; an index that names no task gives the body back unchanged.
 */
export function toggleTask(body: string, n: number, flags: FeatureFlags = ALL_ON): string {
  if (!Number.isInteger(n) || n < 0) return body;
  const lines = taskLinesOf(getRenderer(flags).parse(body, {}));
  return n < lines.length ? toggleTaskLine(body, lines[n]) : body;
}
