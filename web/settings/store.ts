// The single live settings record. It is read from storage once, when the store
// is made; every update is merged, written back whole and then published, so a
// subscriber never sees a record that is not also the stored one.
import { useStore } from 'zustand';
import { createStore, type StoreApi } from 'zustand/vanilla';
import {
  browserStorage,
  loadSettings,
  mergeSettings,
  saveSettings,
  type KeyValueStorage,
  type Settings,
  type SettingsPatch,
} from './record';

export interface SettingsStore {
  /** The current record. The same object until the next update. */
  get(): Settings;
  /** Merges the patch over the current record, saves it and makes it current. */
  update(patch: SettingsPatch): Settings;
  /** Called after every update with the new and the previous record; returns the unsubscribe function. */
  subscribe(listener: (next: Settings, previous: Settings) => void): () => void;
  /** For React hooks. */
  readonly api: StoreApi<Settings>;
}

export function createSettingsStore(
  storage: KeyValueStorage | null = browserStorage(),
): SettingsStore {
  const api = createStore<Settings>(() => loadSettings(storage));
  return {
    api,
    get: api.getState,
    update(patch) {
      const next = mergeSettings(api.getState(), patch);
      saveSettings(next, storage);
      api.setState(next, true);
      return next;
    },
    subscribe: api.subscribe,
  };
}

/** The application's one settings store. */
export const settingsStore: SettingsStore = createSettingsStore();

export const getSettings = (): Settings => settingsStore.get();
export const updateSettings = (patch: SettingsPatch): Settings => settingsStore.update(patch);

/** The whole record; the component re-renders after every update. */
export function useSettings(store: SettingsStore = settingsStore): Settings {
  return useStore(store.api);
}

/** One value of the record; the component re-renders only when that value changes. */
export function useSetting<K extends keyof Settings>(
  key: K,
  store: SettingsStore = settingsStore,
): Settings[K] {
  return useStore(store.api, (settings) => settings[key]);
}
