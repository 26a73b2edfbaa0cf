// @vitest-environment jsdom
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS, SETTINGS_KEY, type KeyValueStorage } from './record';
import { createSettingsStore, useSetting, useSettings, type SettingsStore } from './store';

class MemoryStorage implements KeyValueStorage {
  items = new Map<string, string>();
  writes = 0;
  failWrites = false;
  constructor(initial?: string) {
    if (initial !== undefined) this.items.set(SETTINGS_KEY, initial);
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    if (this.failWrites) throw new DOMException('full', 'QuotaExceededError');
    this.writes++;
    this.items.set(key, value);
  }
  stored() {
    return JSON.parse(this.items.get(SETTINGS_KEY)!);
  }
}

describe('settings store', () => {
  it('reads storage once and writes nothing until a change', () => {
    const storage = new MemoryStorage('{"editorFontSize": 18}');
    const store = createSettingsStore(storage);
    storage.items.set(SETTINGS_KEY, '{"editorFontSize": 20}');
    expect(store.get().editorFontSize).toBe(18);
    expect(storage.writes).toBe(0);
  });

  it('writes the whole record on a change, even over a corrupt stored text', () => {
    const storage = new MemoryStorage('not json');
    const store = createSettingsStore(storage);
    store.update({ lineWrap: false });
    expect(storage.stored()).toEqual({ ...DEFAULT_SETTINGS, lineWrap: false });
  });

  it('keeps unknown stored keys through a change', () => {
    const storage = new MemoryStorage('{"futureKey": 1}');
    createSettingsStore(storage).update({ emoji: false });
    expect(storage.stored()).toMatchObject({ futureKey: 1, emoji: false });
  });

  it('applies patches in order, each on the record left by the one before', () => {
    const storage = new MemoryStorage();
    const store = createSettingsStore(storage);
    const seen: Array<[number, string]> = [];
    store.subscribe((next, previous) => seen.push([next.lastSync, previous.lastSyncStatus]));
    store.update({ lastSync: 1, lastSyncStatus: 'ok' });
    store.update({ lastSync: 2, lastSyncMessage: 'pushed' });
    expect(store.get()).toMatchObject({ lastSync: 2, lastSyncStatus: 'ok', lastSyncMessage: 'pushed' });
    expect(seen).toEqual([
      [1, ''],
      [2, 'ok'],
    ]);
    expect(storage.stored()).toEqual(store.get());
  });

  it('keeps the new record in memory when the write fails', () => {
    const storage = new MemoryStorage();
    storage.failWrites = true;
    const store = createSettingsStore(storage);
    expect(() => store.update({ family: 'acrylic' })).not.toThrow();
    expect(store.get().family).toBe('acrylic');
    storage.failWrites = false;
    store.update({ acrylicOpacity: 40 });
    expect(storage.stored()).toMatchObject({ family: 'acrylic', acrylicOpacity: 40 });
  });
});

describe('settings hooks', () => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  function mount(store: SettingsStore) {
    const renders = { all: 0, one: 0 };
    let all = store.get();
    let size = store.get().editorFontSize;
    function All() {
      all = useSettings(store);
      renders.all++;
      return null;
    }
    function One() {
      size = useSetting('editorFontSize', store);
      renders.one++;
      return null;
    }
    const root = createRoot(document.createElement('div'));
    act(() => root.render(createElement('div', null, createElement(All), createElement(One))));
    return { renders, current: () => ({ all, size }), unmount: () => act(() => root.unmount()) };
  }

  it('re-render readers of the record, and readers of one key only when it changes', () => {
    const store = createSettingsStore(new MemoryStorage());
    const view = mount(store);
    const before = { ...view.renders };

    act(() => void store.update({ math: false }));
    expect(view.current().all.math).toBe(false);
    expect(view.renders.all).toBe(before.all + 1);
    expect(view.renders.one).toBe(before.one);

    act(() => void store.update({ editorFontSize: 16 }));
    expect(view.current().size).toBe(16);
    expect(view.renders.one).toBe(before.one + 1);
    view.unmount();
  });
});
