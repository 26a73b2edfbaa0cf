// Draws the application into #root; loaded by the entry point once the stored keys are in.
import React from 'react';
import { createRoot } from 'react-dom/client';
import { firstScreenFonts, startAppearance } from './styles';
import { App, closeExportMenu, createBridge, createController, openSettingsAt } from './app';
import { withEarlyListing, WORKSPACE_MARK } from './app/workspace';
import { prepareDates } from './model';
import { reportStartTimings } from './platform';

// Appearance: theme, root attributes, window effect and maximized state, kept
// in step with the settings and the theme mode from here on.
startAppearance();

// The library is asked for now, while React is still setting up; the workspace is drawn
// once it is in, and the faces it is drawn in.
const controller = createController({
  bridge: withEarlyListing(createBridge(), firstScreenFonts()),
  openSettings: openSettingsAt,
  closeExportMenu,
});

// The cards' dates need the locale's date data: it loads while the library is on its way.
setTimeout(prepareDates, 0);

createRoot(document.getElementById('root')!).render(
  <React.StrictMode>
    <App controller={controller} />
  </React.StrictMode>,
);
reportStartTimings(WORKSPACE_MARK);
