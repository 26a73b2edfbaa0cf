// The one open context menu of the window: where it was asked for and its entries.
// Any part of the workspace opens it with `openMenu(event, items)`; the frame draws it.
import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import type { ReactNode } from 'react';
import type { IconName } from '../icons';

export type MenuItem = {
  label: string;
  icon?: IconName;
  /** A drawing of its own in place of the icon (a status disc, say). */
  glyph?: ReactNode;
  run?: () => void;
  /** Drawn as a dangerous action (red). */
  danger?: boolean;
  disabled?: boolean;
  sep?: false;
};
export type MenuSeparator = { sep: true };
export type MenuEntry = MenuItem | MenuSeparator;

export interface OpenMenu {
  x: number;
  y: number;
  entries: readonly MenuEntry[];
}

export const menuStore = createStore<OpenMenu | null>(() => null);

/** Opens the menu at a point of the window, replacing any menu already open. */
export function openContextMenu(x: number, y: number, entries: readonly MenuEntry[]): void {
  menuStore.setState({ x, y, entries }, true);
}

/**
 * Opens the menu where a mouse event happened (usually `onContextMenu`), and
 * keeps the web view's own menu and any outer handler from also acting on it.
 */
export function openMenu(event: Pick<MouseEvent, 'clientX' | 'clientY' | 'preventDefault' | 'stopPropagation'>, items: readonly MenuEntry[]): void {
  event.preventDefault();
  event.stopPropagation();
  openContextMenu(event.clientX, event.clientY, items);
}

export function closeMenu(): void {
  menuStore.setState(null, true);
}

export const useOpenMenu = (): OpenMenu | null => useStore(menuStore);
