// Runs before every other module of the page: the settings, theme, view mode and
// collapsed notebooks are read from the host once, so the stores made when the
// modules after this one load find them.
import { loadStoredKeys } from './platform';

await loadStoredKeys();
