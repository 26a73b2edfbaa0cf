// A windowed list for items of different heights: only the items in and near
// the viewport are in the page. Heights start as estimates and are replaced by
// measurements as items are drawn; a change above the viewport moves the
// scroll position with it, so what the user looks at stays put.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';

/**
 * Each item's height for one list of keys: measured, or else estimated. A
 * measurement patches its one item, so the cards measured after a draw cost a
 * pass over numbers, not a lookup and an estimate for each of 50,000 items.
 */
export class ItemHeights {
  private keys: readonly string[] | null = null;
  private heights = new Float64Array(0);

  /**
   * Start offsets of the items of `keys`: `offsets[i]` is where item i begins,
   * `offsets[count]` the total height. Every height is read afresh when the keys are new.
   */
  offsets(keys: readonly string[], measured: ReadonlyMap<string, number>, estimate: (index: number) => number): Float64Array {
    const count = keys.length;
    if (keys !== this.keys) {
      const heights = new Float64Array(count);
      // Keys are unique: once every measured one is met, the rest are estimates, with
      // no lookup each. A first screen's cards, measured, open the whole list after it.
      let unmet = measured.size;
      let i = 0;
      for (; i < count && unmet > 0; i++) {
        const size = measured.get(keys[i]);
        if (size === undefined) heights[i] = estimate(i);
        else {
          heights[i] = size;
          unmet--;
        }
      }
      for (; i < count; i++) heights[i] = estimate(i);
      this.keys = keys;
      this.heights = heights;
    }
    const { heights } = this;
    const offsets = new Float64Array(count + 1);
    for (let i = 0; i < count; i++) offsets[i + 1] = offsets[i] + heights[i];
    return offsets;
  }

  /** Takes item `index`'s measured height, when `keys` is the list held and it is `key` there; else every height is read again. */
  measured(keys: readonly string[], index: number, key: string, size: number): void {
    if (keys === this.keys && keys[index] === key) this.heights[index] = size;
    else this.keys = null;
  }
}

/** The first item that ends below `y` (count when none does). */
export function indexAt(offsets: Float64Array, y: number): number {
  const count = offsets.length - 1;
  let lo = 0;
  let hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid + 1] <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The items, as [start, end), that touch the band from `top` to `bottom`. */
export function visibleRange(offsets: Float64Array, top: number, bottom: number): [number, number] {
  const count = offsets.length - 1;
  const start = Math.min(indexAt(offsets, Math.max(0, top)), count);
  let end = start;
  while (end < count && offsets[end] < bottom) end++;
  return [start, end];
}

export interface VirtualOptions {
  keys: readonly string[];
  /** Height to assume for an item not yet measured. */
  estimate: (index: number) => number;
  /** Extra pixels drawn above and below the viewport. */
  overscan: number;
  /** An item kept drawn wherever the list is scrolled (the one holding the focus), or -1. */
  keep: number;
}

export interface VirtualList {
  /** For the scrolling element. */
  scrollRef: (element: HTMLElement | null) => void;
  /** Watches a drawn item's outer element (which carries `data-key` and `data-index`); returns the unwatch. */
  observe: (element: HTMLElement) => () => void;
  /** Indices to draw, in order. */
  indices: number[];
  offsets: Float64Array;
  total: number;
  /** Scrolls just enough to show the item. */
  scrollToIndex(index: number): void;
}

export function useVirtualList({ keys, estimate, overscan, keep }: VirtualOptions): VirtualList {
  const heights = useRef(new Map<string, number>());
  const [version, setVersion] = useState(0);
  const [view, setView] = useState({ top: 0, height: 0 });
  const scroller = useRef<HTMLElement | null>(null);
  const estimateRef = useRef(estimate);
  estimateRef.current = estimate;

  const sizes = useRef<ItemHeights | null>(null);
  sizes.current ??= new ItemHeights();
  const offsets = useMemo(
    () => sizes.current!.offsets(keys, heights.current, estimateRef.current),
    // `version` stands for the measured heights, which live in refs.
    [keys, version],
  );
  const latest = useRef({ keys, offsets });
  latest.current = { keys, offsets };

  const readView = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    setView((old) => (old.top === el.scrollTop && old.height === el.clientHeight ? old : { top: el.scrollTop, height: el.clientHeight }));
  }, []);

  // Item sizes: one observer for every drawn item.
  const observer = useMemo(
    () =>
      typeof ResizeObserver === 'undefined'
        ? null
        : new ResizeObserver((entries) => {
            const el = scroller.current;
            const { keys: nowKeys, offsets: nowOffsets } = latest.current;
            let changed = false;
            let shift = 0;
            for (const entry of entries) {
              const target = entry.target as HTMLElement;
              const key = target.dataset.key;
              if (key === undefined) continue;
              const size = target.offsetHeight;
              const index = Number(target.dataset.index);
              const before = heights.current.get(key) ?? (nowKeys[index] === key ? nowOffsets[index + 1] - nowOffsets[index] : size);
              if (size === heights.current.get(key)) continue;
              heights.current.set(key, size);
              sizes.current!.measured(nowKeys, index, key, size);
              changed = true;
              // Growth of an item wholly above the viewport pushes the visible items down: follow it.
              if (el && nowKeys[index] === key && nowOffsets[index] + before <= el.scrollTop) shift += size - before;
            }
            if (!changed) return;
            // Before the next paint, so the corrected positions and scroll show together.
            flushSync(() => setVersion((v) => v + 1));
            if (el && shift !== 0) el.scrollTop += shift;
          }),
    [],
  );
  useEffect(() => () => observer?.disconnect(), [observer]);

  const sizeObserver = useMemo(() => (typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => readView())), [readView]);
  useEffect(() => () => sizeObserver?.disconnect(), [sizeObserver]);

  const scrollRef = useCallback(
    (element: HTMLElement | null) => {
      const old = scroller.current;
      if (old === element) return;
      if (old) {
        old.removeEventListener('scroll', readView);
        sizeObserver?.unobserve(old);
      }
      scroller.current = element;
      if (element) {
        element.addEventListener('scroll', readView, { passive: true });
        // Its first report comes once laid out, before the frame is drawn: read here, in the
        // commit, the size would have the whole window laid out an extra time.
        sizeObserver?.observe(element);
      }
    },
    [readView, sizeObserver],
  );

  const observe = useCallback(
    (element: HTMLElement) => {
      observer?.observe(element);
      return () => observer?.unobserve(element);
    },
    [observer],
  );

  // The viewport's height is known only once laid out; without a ResizeObserver, read it after each render.
  useLayoutEffect(() => {
    if (!sizeObserver) readView();
  });

  const count = keys.length;
  const height = view.height || 800;
  const [start, end] = visibleRange(offsets, view.top - overscan, view.top + height + overscan);
  const indices: number[] = [];
  if (keep >= 0 && keep < start) indices.push(keep);
  for (let i = start; i < end; i++) indices.push(i);
  if (keep >= end && keep < count) indices.push(keep);

  const scrollToIndex = useCallback((index: number) => {
    const el = scroller.current;
    const { offsets: at } = latest.current;
    if (!el || index < 0 || index >= at.length - 1) return;
    const top = at[index];
    const bottom = at[index + 1];
    if (top < el.scrollTop) el.scrollTop = top;
    else if (bottom > el.scrollTop + el.clientHeight) el.scrollTop = bottom - el.clientHeight;
    readView();
  }, [readView]);

  return { scrollRef, observe, indices, offsets, total: offsets[count], scrollToIndex };
}
