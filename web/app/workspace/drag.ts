// Window drag regions: a press on the region itself (not on a control inside
// it) moves the frameless window; a double press maximizes or restores it.
import type { MouseEvent } from 'react';
import { startDragging, toggleMaximize } from '../../platform';

const CONTROLS = 'button, input, textarea, select, a, label, [role="button"], [role="menu"], [contenteditable], [data-no-drag]';

export function onDragMouseDown(event: MouseEvent<Element>): void {
  if (event.button !== 0) return;
  const target = event.target as Element | null;
  if (target?.closest?.(CONTROLS)) return;
  // The second press of a double click arrives as a mousedown with detail 2
  // (a window drag in progress may swallow the dblclick event itself).
  if (event.detail === 2) void toggleMaximize().catch(() => {});
  else if (event.detail <= 1) void startDragging().catch(() => {});
}

/** Spread on an element to make it (and the plain text inside it) a drag region. */
export const dragRegion = { onMouseDown: onDragMouseDown, 'data-drag-region': '' } as const;
