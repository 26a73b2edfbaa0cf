// Keeps the page's appearance in step with the settings and the theme mode
// from start until teardown.
import { settingsStore, type SettingsStore } from '../settings';
import { applyAppearance } from './appearance';
import { maximizedStore, watchMaximized } from './maximized';
import { themeStore } from './theme';

/**
 * Applies theme, appearance and window effect now and after every change of
 * the settings or the theme mode, and follows the window's maximized state.
 * Returns the teardown.
 */
export function startAppearance(settings: SettingsStore = settingsStore): () => void {
  const apply = () => applyAppearance(settings.get(), themeStore.getState());
  apply();
  const stopSettings = settings.subscribe(apply);
  const stopTheme = themeStore.subscribe(apply);
  const stopMaximized = watchMaximized((maximized) => maximizedStore.setState(maximized, true));
  return () => {
    stopSettings();
    stopTheme();
    stopMaximized();
  };
}
