// Turns the appearance settings and the theme mode into the root element's
// attributes and custom properties, the only way they reach the style sheets.
import type { KeyValueStorage, Settings } from '../settings';
import { requestWindowEffect } from './effects';
import { storeTheme, type ThemeMode } from './theme';

export type AppearanceSettings = Pick<
  Settings,
  'family' | 'animations' | 'acrylicOpacity' | 'editorFontSize' | 'previewFontSize' | 'previewWidth'
>;

export const PREVIEW_WIDTHS: Readonly<Record<Settings['previewWidth'], string>> = {
  normal: '760px',
  wide: '980px',
  full: 'none',
};

export interface Appearance {
  acrylic: boolean;
  attributes: { 'data-acrylic': 'true' | 'false'; 'data-motion': 'on' | 'off' };
  /** null removes the property, so the style sheet's fallback applies. */
  properties: {
    '--acrylic-alpha': string | null;
    '--editor-font': string | null;
    '--preview-font': string | null;
    '--preview-width': string;
  };
}

// Stored values are not validated on load; a hand-edited text such as "big"
// must not turn into "bigpx" and break the layout, so it falls back instead.
function finite(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

export function appearanceOf(settings: AppearanceSettings): Appearance {
  const acrylic = settings.family === 'acrylic';
  const width = settings.previewWidth;
  return {
    acrylic,
    attributes: {
      'data-acrylic': acrylic ? 'true' : 'false',
      'data-motion': settings.animations ? 'on' : 'off',
    },
    properties: {
      '--acrylic-alpha': finite(settings.acrylicOpacity) ? String(settings.acrylicOpacity / 100) : null,
      '--editor-font': finite(settings.editorFontSize) ? `${settings.editorFontSize}px` : null,
      '--preview-font': finite(settings.previewFontSize) ? `${settings.previewFontSize}px` : null,
      '--preview-width': Object.hasOwn(PREVIEW_WIDTHS, width) ? PREVIEW_WIDTHS[width] : PREVIEW_WIDTHS.normal,
    },
  };
}

/** Whether the system asks for reduced motion (then nothing animates and the launch screen is skipped). */
export function prefersReducedMotion(): boolean {
  try {
    return globalThis.matchMedia?.('(prefers-reduced-motion: reduce)').matches === true;
  } catch {
    return false;
  }
}

export function applyRootAppearance(appearance: Appearance, root: HTMLElement): void {
  for (const [name, value] of Object.entries(appearance.attributes)) root.setAttribute(name, value);
  for (const [name, value] of Object.entries(appearance.properties)) {
    if (value === null) root.style.removeProperty(name);
    else root.style.setProperty(name, value);
  }
}

export interface AppearanceTarget {
  root: HTMLElement;
  storage?: KeyValueStorage | null;
  requestEffect?: (acrylic: boolean, mode: ThemeMode) => Promise<void>;
}

/**
 * Returns `apply(settings, theme)`, which brings the page up to date and
 * touches only what changed since its last call: the theme attribute and its
 * stored value, the root attributes and properties, and the window effect
 * (asked again only when the family or the theme mode changed).
 */
export function createAppearanceApplier(target: AppearanceTarget) {
  const requestEffect = target.requestEffect ?? requestWindowEffect;
  let lastTheme: ThemeMode | undefined;
  let lastLook: string | undefined;
  let lastEffect: string | undefined;

  return function apply(settings: AppearanceSettings, theme: ThemeMode): void {
    if (theme !== lastTheme) {
      lastTheme = theme;
      target.root.setAttribute('data-theme', theme);
      if (target.storage === undefined) storeTheme(theme);
      else storeTheme(theme, target.storage);
    }
    const appearance = appearanceOf(settings);
    const look = JSON.stringify(appearance);
    if (look !== lastLook) {
      lastLook = look;
      applyRootAppearance(appearance, target.root);
    }
    const effect = `${appearance.acrylic}|${theme}`;
    if (effect !== lastEffect) {
      lastEffect = effect;
      void requestEffect(appearance.acrylic, theme);
    }
  };
}

let pageApplier: ReturnType<typeof createAppearanceApplier> | undefined;

/** Applies the theme mode and the appearance settings to this page and its window. */
export function applyAppearance(settings: AppearanceSettings, theme: ThemeMode): void {
  pageApplier ??= createAppearanceApplier({ root: document.documentElement });
  pageApplier(settings, theme);
}
