// The window effect behind the acrylic family: the system's acrylic material,
// else mica, else blur. Where none is available (Linux, browser mode) the
// request fails quietly and the translucent palette alone remains.
import { clearEffects, setEffects, type WindowEffect } from '../platform';
import type { ThemeMode } from './theme';

export type Tint = [number, number, number, number];

export const ACRYLIC_TINT: Readonly<Record<ThemeMode, Tint>> = {
  dark: [12, 12, 12, 90],
  light: [246, 246, 244, 90],
};

/** The effects to try in order for the acrylic family; an empty list means clear. */
export function effectPlan(acrylic: boolean, mode: ThemeMode): WindowEffect[] {
  if (!acrylic) return [];
  const tint = ACRYLIC_TINT[mode === 'light' ? 'light' : 'dark'];
  return [
    { effect: 'acrylic', color: [...tint] },
    { effect: 'mica' },
    { effect: 'blur', color: [...tint] },
  ];
}

export interface EffectShell {
  setEffects(effect: WindowEffect): Promise<void>;
  clearEffects(): Promise<void>;
}

/**
 * Returns `request(acrylic, mode)`. Requests run one after another, never
 * overlapping, and a request that a newer one has overtaken stops before its
 * next shell call: otherwise a slow fallback chain for an older choice could
 * land after, and undo, a newer one. The promise never rejects.
 */
export function createEffectRequester(shell: EffectShell) {
  let latest = 0;
  let queue: Promise<void> = Promise.resolve();

  async function run(id: number, acrylic: boolean, mode: ThemeMode): Promise<void> {
    if (id !== latest) return;
    const plan = effectPlan(acrylic, mode);
    if (plan.length === 0) {
      try {
        await shell.clearEffects();
      } catch {
        // Nothing to clear, or no effects on this platform.
      }
      return;
    }
    for (const effect of plan) {
      if (id !== latest) return;
      try {
        await shell.setEffects(effect);
        return;
      } catch {
        // Try the next material.
      }
    }
  }

  return function request(acrylic: boolean, mode: ThemeMode): Promise<void> {
    const id = ++latest;
    queue = queue.then(() => run(id, acrylic, mode));
    return queue;
  };
}

/** Requests this window's effect through the window shell. */
export const requestWindowEffect = createEffectRequester({ setEffects, clearEffects });
