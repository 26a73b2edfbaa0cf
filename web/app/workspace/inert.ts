// The browser's own way to make part of the window unreachable for a moment:
// no clicks, no focus, no typing, nothing drawn differently.
import { useLayoutEffect, useRef, type RefObject } from 'react';

/** A ref for an element that is inert while `on`. */
export function useInert<T extends HTMLElement>(on: boolean): RefObject<T> {
  const ref = useRef<T>(null);
  useLayoutEffect(() => {
    if (ref.current) ref.current.inert = on;
  }, [on]);
  return ref;
}
