// Entry point: draws the application into #root.
import React from 'react';
import { createRoot } from 'react-dom/client';
import { startAppearance } from './styles';
import { App } from './app';

// Appearance: theme, root attributes, window effect and maximized state, kept
// in step with the settings and the theme mode from here on.
startAppearance();

createRoot(document.getElementById('root')!).render(
  <React.StrictMode>
    <App />
  </React.StrictMode>,
);
