import { describe, expect, it } from 'vitest';
import type { KeyValueStorage } from '../settings';
import { initialTheme, toggledTheme } from './theme';

const storageWith = (value: string | null): KeyValueStorage => ({
  getItem: () => value,
  setItem: () => {},
});

describe('initialTheme', () => {
  const rows: Array<[string | null, boolean, string]> = [
    [null, true, 'light'],
    [null, false, 'dark'],
    ['', true, 'light'],
    ['dark', true, 'dark'],
    ['light', false, 'light'],
    ['sepia', true, 'dark'],
  ];
  it.each(rows)('stored %j, system prefers light %s: %s', (stored, prefersLight, expected) => {
    expect(initialTheme(storageWith(stored), () => prefersLight)).toBe(expected);
  });

  it('asks the system only when nothing is stored', () => {
    let asked = 0;
    const prefers = () => (asked++, true);
    initialTheme(storageWith('dark'), prefers);
    expect(asked).toBe(0);
    initialTheme(storageWith(null), prefers);
    expect(asked).toBe(1);
  });

  it('follows the system when storage cannot be read', () => {
    const broken: KeyValueStorage = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {},
    };
    expect(initialTheme(broken, () => true)).toBe('light');
  });
});

it.each([
  ['dark', 'light'],
  ['light', 'dark'],
  ['', 'dark'],
  ['sepia', 'dark'],
])('toggling %j gives %s', (mode, expected) => {
  expect(toggledTheme(mode)).toBe(expected);
});
