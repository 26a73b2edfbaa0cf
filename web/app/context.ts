// How components reach the controller: one provider at the top, `useApp` to read.
import { createContext, useContext } from 'react';
import { useStore } from 'zustand';
import type { App, Controller } from './controller';

export const ControllerContext = createContext<Controller | null>(null);

export function useController(): Controller {
  const controller = useContext(ControllerContext);
  if (!controller) throw new Error('useController outside ControllerContext');
  return controller;
}

/** Reads a slice of the application state (operations included); re-renders when it changes. */
export function useApp<T>(select: (app: App) => T): T {
  return useStore(useController(), select);
}
