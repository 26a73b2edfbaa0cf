// The build step that bounds the slices of the editor's background parse.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, expect, test } from 'vitest';
import { parseWithinDeadline } from './parse-slices.mjs';

describe('parseWithinDeadline', () => {
  test("bounds every slice of the installed package's parse to 10-25 ms, with or without an idle deadline", () => {
    const file = createRequire(import.meta.url).resolve('@codemirror/language').replace(/[^\\/]+$/, 'index.js');
    const code = readFileSync(file, 'utf8');
    const patched = parseWithinDeadline(code);
    // The slice's length as the parser computes it, evaluated for a range of idle periods.
    const line = /let endTime = Date\.now\(\) \+ Math\.min\(this\.chunkBudget, 100 \/\* Work\.Slice \*\/, (.*)\);\n/.exec(patched);
    expect(line).not.toBeNull();
    const slice = new Function('deadline', 'isInputPending', `return ${line![1]};`) as (deadline: unknown, pending: unknown) => number;
    const pending = () => false;
    for (const remaining of [0, 3, 14, 20, 30, 49.9]) {
      for (const input of [pending, null]) {
        const ms = slice({ timeRemaining: () => remaining }, input);
        expect(ms).toBeGreaterThanOrEqual(10);
        expect(ms).toBeLessThanOrEqual(Math.max(10, Math.min(25, remaining - 5)));
      }
    }
    expect(slice(undefined, null)).toBe(25);
    expect(slice(undefined, pending)).toBe(25);
    // Input still ends a slice early.
    expect(patched).toContain('return isInputPending && isInputPending() || Date.now() > endTime;');
  });

  test('refuses code it was not written for', () => {
    expect(() => parseWithinDeadline('let endTime = Date.now() + 100;')).toThrow(/changed/);
  });
});
