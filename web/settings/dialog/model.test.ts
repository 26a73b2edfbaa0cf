import { describe, expect, it } from 'vitest';
import { lastBackupText, lastSyncText, localDateTime, newestFirst, sectionOf, stepValue, type StepRange } from './model';

const EDITOR: StepRange = { min: 11, max: 22, step: 1 };
const PREVIEW: StepRange = { min: 12, max: 22, step: 0.5 };
const MINUTES: StepRange = { min: 5, max: 240, step: 5 };

describe('stepValue', () => {
  const cases: Array<[string, unknown, -1 | 1, StepRange, number]> = [
    ['plus at the maximum stays there', 22, 1, EDITOR, 22],
    ['minus at the minimum stays there', 11, -1, EDITOR, 11],
    ['an ordinary step up', 14, 1, EDITOR, 15],
    ['half steps land on 12 from 12.5', 12.5, -1, PREVIEW, 12],
    ['half steps up from the default', 15.5, 1, PREVIEW, 16],
    ['a value drifted by float sums is rounded to one decimal', 15.500000000000002, 1, PREVIEW, 16],
    ['a value outside the range comes back inside', 2, 1, MINUTES, 7],
    ['a value written by hand above the range is clamped', 500, -1, MINUTES, 240],
    ['a stored text steps up from the minimum', 'many', 1, MINUTES, 10],
    ['a stored text steps down from the maximum', 'many', -1, MINUTES, 235],
    ['NaN never comes back', Number.NaN, 1, EDITOR, 12],
  ];
  it.each(cases)('%s', (_, value, direction, range, expected) => {
    expect(stepValue(value, direction, range)).toBe(expected);
  });
});

describe('row texts', () => {
  const at = new Date(2025, 5, 7, 8, 9).getTime();

  it('says when the last sync ended and how, or that there was none', () => {
    expect(lastSyncText(0, 'ok', 'Synced')).toBe('Never');
    expect(lastSyncText(at, 'ok', 'Synced')).toBe(`${localDateTime(at)} · Synced`);
    expect(lastSyncText(at, 'conflict', '')).toBe(`${localDateTime(at)} · conflict`);
  });

  it('prefers what the last press of Back up now said over when the last backup ran', () => {
    expect(lastBackupText('', 0)).toBe('Never');
    expect(lastBackupText('', at)).toBe(localDateTime(at));
    expect(lastBackupText('Backup failed: disk full', at)).toBe('Backup failed: disk full');
  });

  it('lists backups newest first without touching the listed order', () => {
    const listed = ['20250101-000000', '20250102-000000', '20250103-000000'];
    expect(newestFirst(listed)).toEqual(['20250103-000000', '20250102-000000', '20250101-000000']);
    expect(listed[0]).toBe('20250101-000000');
  });

  it('starts at General unless a known section is asked for', () => {
    expect(sectionOf(undefined).id).toBe('general');
    expect(sectionOf('nowhere').id).toBe('general');
    expect(sectionOf('sync').label).toBe('Sync');
  });
});
