// The build step that bounds the editor's background parse by the idle deadline.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, expect, test } from 'vitest';
import { parseWithinDeadline } from './parse-slices.mjs';

describe('parseWithinDeadline', () => {
  test('bounds the installed package\'s parse slices by the deadline, input waiting or not', () => {
    const file = createRequire(import.meta.url).resolve('@codemirror/language').replace(/[^\\/]+$/, 'index.js');
    const code = readFileSync(file, 'utf8');
    const patched = parseWithinDeadline(code);
    expect(patched).not.toContain('deadline && !isInputPending ?');
    expect(patched).toContain('deadline ? Math.max(25 /* Work.MinSlice */, deadline.timeRemaining() - 5) : 1e9');
    // Input still ends a slice early.
    expect(patched).toContain('return isInputPending && isInputPending() || Date.now() > endTime;');
    expect(patched.length).toBe(code.length - '&& !isInputPending '.length);
  });

  test('refuses code it was not written for', () => {
    expect(() => parseWithinDeadline('let endTime = Date.now() + 100;')).toThrow(/changed/);
  });
});
