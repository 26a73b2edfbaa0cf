import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS, SETTINGS_KEY, loadSettings, mergeSettings, type KeyValueStorage } from './record';

function storageWith(text: string | null): KeyValueStorage {
  return {
    getItem: (key) => (key === SETTINGS_KEY ? text : null),
    setItem: () => {},
  };
}

describe('loadSettings', () => {
  const asDefaults: Array<[string, string | null]> = [
    ['nothing stored', null],
    ['an empty text', ''],
    ['text that is not JSON', '{"animations": fals'],
    ['a JSON number', '5'],
    ['a JSON text', '"dark"'],
    ['JSON null', 'null'],
    ['a JSON array', '[1, 2]'],
  ];
  it.each(asDefaults)('falls back to the defaults for %s', (_, text) => {
    expect(loadSettings(storageWith(text))).toEqual(DEFAULT_SETTINGS);
  });

  it('falls back to the defaults when storage cannot be read', () => {
    const broken: KeyValueStorage = {
      getItem: () => {
        throw new DOMException('denied', 'SecurityError');
      },
      setItem: () => {},
    };
    expect(loadSettings(broken)).toEqual(DEFAULT_SETTINGS);
    expect(loadSettings(null)).toEqual(DEFAULT_SETTINGS);
  });

  it('lays a partial record over the defaults', () => {
    const loaded = loadSettings(storageWith('{"editorFontSize": 18}'));
    expect(loaded).toEqual({ ...DEFAULT_SETTINGS, editorFontSize: 18 });
  });

  it('keeps unknown keys and stored values as they are', () => {
    const loaded = loadSettings(
      storageWith('{"family":"acrylic","futureKey":[1],"backupKeep":"many","lastSync":1700000000000}'),
    );
    expect(loaded).toEqual({
      ...DEFAULT_SETTINGS,
      family: 'acrylic',
      futureKey: [1],
      backupKeep: 'many',
      lastSync: 1700000000000,
    });
  });

  it('gives a fresh record each time, never the defaults themselves', () => {
    const first = loadSettings(storageWith(null));
    first.editorFontSize = 20;
    expect(DEFAULT_SETTINGS.editorFontSize).toBe(14);
    expect(loadSettings(storageWith(null)).editorFontSize).toBe(14);
  });
});

describe('mergeSettings', () => {
  it('replaces only the given keys and ignores keys given as undefined', () => {
    const current = { ...DEFAULT_SETTINGS, syncRemote: 'https://example.com/notes.git' };
    const next = mergeSettings(current, { math: false, syncRemote: undefined });
    expect(next).toEqual({ ...current, math: false });
    expect(current.math).toBe(true);
  });
});
