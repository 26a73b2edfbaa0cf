// The sliding indicator: one highlight behind the active entry of the
// scrolling area that glides from entry to entry (the style sheet animates it).
import { useLayoutEffect, type RefObject } from 'react';

/** Offset of `item` inside `area` (its offset parent chain up to the area), ignoring transforms. */
function offsetIn(item: HTMLElement, area: HTMLElement): { left: number; top: number } {
  let left = 0;
  let top = 0;
  for (let el: HTMLElement | null = item; el && el !== area; el = el.offsetParent as HTMLElement | null) {
    left += el.offsetLeft;
    top += el.offsetTop;
  }
  return { left, top };
}

/** Places `indicator` on the first active entry of `area`; hides it when there is none. */
export function placeIndicator(area: HTMLElement, indicator: HTMLElement): void {
  let target: HTMLElement | null = null;
  for (const item of area.querySelectorAll<HTMLElement>('.nav-item')) {
    if (!target && item.classList.contains('on')) target = item;
    else if (item.classList.contains('ind-target')) item.classList.remove('ind-target');
  }
  if (!target) {
    indicator.style.opacity = '0';
    return;
  }
  // Only touch classes that change: the observer below sees every class write.
  if (!target.classList.contains('ind-target')) target.classList.add('ind-target');
  const { left, top } = offsetIn(target, area);
  indicator.style.opacity = '1';
  indicator.style.transform = `translate(${left - 4}px, ${top}px)`;
  indicator.style.width = `${target.offsetWidth}px`;
  indicator.style.height = `${target.offsetHeight}px`;
}

/**
 * Keeps the indicator on the active entry after every render of anything in
 * the area (entries change class or come and go) and every change of its size.
 */
export function useSlidingIndicator(area: RefObject<HTMLElement>, indicator: RefObject<HTMLElement>): void {
  useLayoutEffect(() => {
    const box = area.current;
    const bar = indicator.current;
    if (!box || !bar) return;
    const place = () => placeIndicator(box, bar);
    // Placing reads the layout: done at once after a change, it has the whole window laid out
    // then, and again for the frame. At the start of the next frame (before it is drawn, so the
    // highlight never lags) that layout is the frame's own.
    let frame = 0;
    const placeSoon = () => {
      if (typeof requestAnimationFrame !== 'function') return place();
      frame ||= requestAnimationFrame(() => {
        frame = 0;
        place();
      });
    };
    const mutations = new MutationObserver(placeSoon);
    mutations.observe(box, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
    // Its reports come once laid out, its first before the first frame.
    const resizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(place);
    if (resizes) resizes.observe(box);
    else placeSoon();
    void document.fonts?.ready.then(placeSoon);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      mutations.disconnect();
      resizes?.disconnect();
    };
  }, [area, indicator]);
}
