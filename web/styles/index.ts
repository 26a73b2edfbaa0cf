// Themes, fonts and window appearance.
//
// Style sheets read the theme only through the root element: data-theme
// ("dark" | "light"), data-acrylic ("true" | "false"), data-motion ("on" | "off")
// and the custom properties --acrylic-alpha, --editor-font, --preview-font,
// --preview-width, plus the theme variables of theme.css and acrylic.css and
// the font stacks of fonts.css (--font-ui, --font-mono, --font-ar,
// --font-editor, --font-popup, --font-bar).
//
// Class names the shared rules here rely on, besides those of the workspace
// (window, sidebar, list, editor, note-card, nav-item, overlay, palette,
// settings, menu, toast, bulk-bar, ...): the formatting toolbar is .toolbar,
// the table toolbar .table-bar, theme cards .theme-card, steppers .stepper,
// the settings content .set-scroll and its navigation .set-nav; the view-mode
// switch draws its highlight as .pill-group.slide::before; a note card sets
// --i to its position in the list for its staggered entrance.
import './fonts';
import './base.css';
import './theme.css';
import './acrylic.css';
import './frame.css';
import './motion.css';

export { FONT_STACKS, firstScreenFonts } from './fonts';
export {
  THEME_KEY,
  initialTheme,
  storeTheme,
  toggledTheme,
  systemPrefersLight,
  themeStore,
  getTheme,
  setTheme,
  toggleTheme,
  useTheme,
  type ThemeMode,
} from './theme';
export {
  PREVIEW_WIDTHS,
  appearanceOf,
  applyRootAppearance,
  applyAppearance,
  createAppearanceApplier,
  prefersReducedMotion,
  type Appearance,
  type AppearanceSettings,
} from './appearance';
export {
  ACRYLIC_TINT,
  effectPlan,
  createEffectRequester,
  requestWindowEffect,
  type EffectShell,
  type Tint,
} from './effects';
export { watchMaximized, maximizedStore, useMaximized, type MaximizedShell } from './maximized';
export { startAppearance } from './start';
