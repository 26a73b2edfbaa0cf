// Puts a note's rendered blocks into the preview, touching only the blocks that changed: the rest
// keep their elements, so the browser re-parses little, and drawn diagrams and a "Copied" label stay.

/** A block on screen: its HTML and the nodes it became, a marker comment first. */
export interface ShownBlock {
  html: string;
  nodes: ChildNode[];
}

const MARK = 'block';

/**
 * Makes `container` show `next` (HTML per block), given that it shows `shown` now; returns what it
 * shows afterwards. Unchanged blocks at the start and the end are kept as they are.
 */
export function patchBlocks(container: Element, shown: ShownBlock[], next: string[]): ShownBlock[] {
  let head = 0;
  while (head < shown.length && head < next.length && shown[head].html === next[head]) head++;
  let tail = 0;
  while (
    tail < shown.length - head &&
    tail < next.length - head &&
    shown[shown.length - 1 - tail].html === next[next.length - 1 - tail]
  ) {
    tail++;
  }
  for (const block of shown.slice(head, shown.length - tail)) for (const node of block.nodes) node.remove();

  const added = next.slice(head, next.length - tail);
  const fresh: ShownBlock[] = [];
  if (added.length > 0) {
    const template = document.createElement('template');
    template.innerHTML = added.map((html) => `<!--${MARK}-->${html}`).join('');
    let index = -1;
    for (const node of Array.from(template.content.childNodes)) {
      if (node.nodeType === Node.COMMENT_NODE && (node as Comment).data === MARK) {
        index += 1;
        fresh.push({ html: added[index], nodes: [] });
      }
      fresh[index].nodes.push(node);
    }
    const anchor = tail > 0 ? shown[shown.length - tail].nodes[0] : null;
    container.insertBefore(template.content, anchor);
  }
  return [...shown.slice(0, head), ...fresh, ...shown.slice(shown.length - tail)];
}
