// Window operations. In browser mode there is no window of our own: the
// operations do nothing and effects are reported as unavailable.
import { callShell, isWindowMode, onShellEvent } from './shell';

export type WindowEffect = {
  effect: 'acrylic' | 'mica' | 'blur';
  /** Tint as red, green, blue, alpha, each 0 to 255. */
  color?: [number, number, number, number];
};

const NO_EFFECTS = 'window effects are not available';

export async function isMaximized(): Promise<boolean> {
  if (!isWindowMode()) return false;
  return (await callShell<unknown>('isMaximized')) === true;
}

/** Calls `cb` after every resize of the window; returns the unsubscribe function. */
export function onResized(cb: (state: { maximized: boolean }) => void): () => void {
  return onShellEvent('resized', (payload) => {
    const maximized = (payload as { maximized?: unknown } | null)?.maximized === true;
    cb({ maximized });
  });
}

async function windowOp(op: string): Promise<void> {
  if (isWindowMode()) await callShell(op);
}

export const minimize = () => windowOp('minimize');
export const toggleMaximize = () => windowOp('toggleMaximize');
export const closeWindow = () => windowOp('close');
export const startDragging = () => windowOp('startDragging');

export async function setEffects(effect: WindowEffect): Promise<void> {
  if (!isWindowMode()) throw NO_EFFECTS;
  await callShell('setEffects', { effect });
}

export async function clearEffects(): Promise<void> {
  if (!isWindowMode()) throw NO_EFFECTS;
  await callShell('clearEffects');
}
