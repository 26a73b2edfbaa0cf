// Consistency of the style sheets: both themes define the same variables, and
// every variable and keyframe used is defined somewhere.
import { describe, expect, it } from 'vitest';

// Read as files: the test runner hands CSS imports to tests empty. Node's types
// are no part of the front end's program, hence the narrow local type.
const fsModule = 'node:fs';
const { readFileSync } = (await import(/* @vite-ignore */ fsModule)) as {
  readFileSync(path: URL, encoding: 'utf8'): string;
};
const read = (name: string) => readFileSync(new URL(`./${name}`, import.meta.url), 'utf8');
const [themeCss, motionCss] = [read('theme.css'), read('motion.css')];
const all = ['theme.css', 'acrylic.css', 'fonts.css', 'base.css', 'frame.css', 'motion.css'].map(read).join('\n');

function block(css: string, selector: string): string {
  const start = css.indexOf(`${selector} {`);
  expect(start, selector).toBeGreaterThanOrEqual(0);
  return css.slice(start, css.indexOf('}', start));
}

const declared = (css: string) => new Set([...css.matchAll(/(--[\w-]+)\s*:/g)].map((m) => m[1]));

describe('style sheets', () => {
  it('give dark and light the same variables and a colour scheme each', () => {
    const theme = themeCss;
    const dark = block(theme, ':root');
    const light = block(theme, ":root[data-theme='light']");
    const darkVars = [...declared(dark)].filter((name) => name !== '--ease');
    expect([...declared(light)].sort()).toEqual(darkVars.sort());
    expect(darkVars.length).toBeGreaterThan(40);
    expect(dark).toContain('color-scheme: dark');
    expect(light).toContain('color-scheme: light');
  });

  it('use only variables that are defined, set on the root or given a fallback', () => {
    const setAtRuntime = ['--acrylic-alpha', '--editor-font', '--preview-font', '--preview-width', '--i'];
    const known = new Set([...declared(all), ...setAtRuntime]);
    const unknown = [...all.matchAll(/var\((--[\w-]+)(\s*,)?/g)]
      .filter(([, name, fallback]) => !known.has(name) && !fallback)
      .map(([, name]) => name);
    expect(unknown).toEqual([]);
  });

  it('animate only with keyframes that exist', () => {
    const motion = motionCss;
    const defined = new Set([...motion.matchAll(/@keyframes ([\w-]+)/g)].map((m) => m[1]));
    const used = new Set([...motion.matchAll(/\b(bt-[\w-]+)\s+[\d.]+s/g)].map((m) => m[1]));
    expect([...defined].every((name) => name.startsWith('bt-'))).toBe(true);
    expect([...used].filter((name) => !defined.has(name))).toEqual([]);
    expect([...defined].filter((name) => !used.has(name))).toEqual([]);
  });
});
