// Entry point: draws the application into #root.
import React from 'react';
import { createRoot } from 'react-dom/client';
import './styles';
import { App } from './app';

createRoot(document.getElementById('root')!).render(
  <React.StrictMode>
    <App />
  </React.StrictMode>,
);
