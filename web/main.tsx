// Entry point: draws the application into #root.
// First, before any store reads them: the stored keys kept by the host.
import './boot';
import React from 'react';
import { createRoot } from 'react-dom/client';
import { startAppearance } from './styles';
import { App, createBridge, createController, openSettingsAt } from './app';
import { withEarlyListing } from './app/workspace';

// Appearance: theme, root attributes, window effect and maximized state, kept
// in step with the settings and the theme mode from here on.
startAppearance();

// The library is asked for now, while React is still setting up.
const controller = createController({ bridge: withEarlyListing(createBridge()), openSettings: openSettingsAt });

createRoot(document.getElementById('root')!).render(
  <React.StrictMode>
    <App controller={controller} />
  </React.StrictMode>,
);
