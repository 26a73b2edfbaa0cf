// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS, type KeyValueStorage } from '../settings';
import { appearanceOf, createAppearanceApplier, type AppearanceSettings } from './appearance';
import type { ThemeMode } from './theme';

describe('appearanceOf', () => {
  type Row = [string, Partial<AppearanceSettings> | Record<string, unknown>, Record<string, string | null>];
  const rows: Row[] = [
    [
      'defaults',
      {},
      {
        'data-acrylic': 'false',
        'data-motion': 'on',
        '--acrylic-alpha': '0.7',
        '--editor-font': '14px',
        '--preview-font': '15.5px',
        '--preview-width': '760px',
      },
    ],
    [
      'acrylic, motion off, wide',
      { family: 'acrylic', animations: false, acrylicOpacity: 35, editorFontSize: 22, previewWidth: 'wide' },
      {
        'data-acrylic': 'true',
        'data-motion': 'off',
        '--acrylic-alpha': '0.35',
        '--editor-font': '22px',
        '--preview-width': '980px',
      },
    ],
    ['zero opacity, full width', { acrylicOpacity: 0, previewWidth: 'full' }, { '--acrylic-alpha': '0', '--preview-width': 'none' }],
    ['half-pixel preview font', { previewFontSize: 12.5 }, { '--preview-font': '12.5px' }],
    [
      'hand-edited values fall back to the style sheet',
      { acrylicOpacity: 'lots', editorFontSize: Number.NaN, previewFontSize: null, previewWidth: 'huge' },
      { '--acrylic-alpha': null, '--editor-font': null, '--preview-font': null, '--preview-width': '760px' },
    ],
    ['an inherited name is no width', { previewWidth: 'toString' }, { '--preview-width': '760px' }],
    ['an unknown family is solid', { family: 'glass' }, { 'data-acrylic': 'false' }],
  ];
  it.each(rows)('%s', (_, patch, expected) => {
    const look = appearanceOf({ ...DEFAULT_SETTINGS, ...patch } as AppearanceSettings);
    expect({ ...look.attributes, ...look.properties }).toMatchObject(expected);
  });
});

describe('createAppearanceApplier', () => {
  function setup() {
    const root = document.createElement('html');
    const stored = new Map<string, string>();
    const storage: KeyValueStorage = {
      getItem: (key) => stored.get(key) ?? null,
      setItem: (key, value) => void stored.set(key, value),
    };
    const effects: Array<[boolean, ThemeMode]> = [];
    const apply = createAppearanceApplier({
      root,
      storage,
      requestEffect: async (acrylic, mode) => void effects.push([acrylic, mode]),
    });
    return { root, stored, effects, apply };
  }

  it('applies everything at start', () => {
    const { root, stored, effects, apply } = setup();
    apply({ ...DEFAULT_SETTINGS, previewWidth: 'full' }, 'light');
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(root.getAttribute('data-acrylic')).toBe('false');
    expect(root.getAttribute('data-motion')).toBe('on');
    expect(root.style.getPropertyValue('--acrylic-alpha')).toBe('0.7');
    expect(root.style.getPropertyValue('--editor-font')).toBe('14px');
    expect(root.style.getPropertyValue('--preview-font')).toBe('15.5px');
    expect(root.style.getPropertyValue('--preview-width')).toBe('none');
    expect(stored.get('theme')).toBe('light');
    expect(effects).toEqual([[false, 'light']]);
  });

  it('asks for the window effect again only when the family or the theme mode changes', () => {
    const { root, effects, apply } = setup();
    const settings = { ...DEFAULT_SETTINGS };
    apply(settings, 'dark');
    apply({ ...settings, editorFontSize: 18, animations: false }, 'dark');
    expect(root.style.getPropertyValue('--editor-font')).toBe('18px');
    expect(root.getAttribute('data-motion')).toBe('off');
    apply({ ...settings, family: 'acrylic' }, 'dark');
    apply({ ...settings, family: 'acrylic', acrylicOpacity: 20 }, 'dark');
    apply({ ...settings, family: 'acrylic', acrylicOpacity: 20 }, 'light');
    apply({ ...settings, family: 'solid' }, 'light');
    expect(effects).toEqual([
      [false, 'dark'],
      [true, 'dark'],
      [true, 'light'],
      [false, 'light'],
    ]);
    expect(root.getAttribute('data-acrylic')).toBe('false');
  });

  it('stores the theme mode only when it changes', () => {
    const { stored, apply } = setup();
    apply(DEFAULT_SETTINGS, 'dark');
    stored.delete('theme');
    const unrelated = { ...DEFAULT_SETTINGS, math: false };
    apply(unrelated, 'dark');
    expect(stored.has('theme')).toBe(false);
    apply(DEFAULT_SETTINGS, 'light');
    expect(stored.get('theme')).toBe('light');
  });

  it('removes a property whose value became unusable', () => {
    const { root, apply } = setup();
    apply(DEFAULT_SETTINGS, 'dark');
    apply({ ...DEFAULT_SETTINGS, editorFontSize: Number.POSITIVE_INFINITY }, 'dark');
    expect(root.style.getPropertyValue('--editor-font')).toBe('');
  });
});
