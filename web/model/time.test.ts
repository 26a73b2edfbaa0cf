import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { localTimestamp, relativeTime, relativeTimeFromMs, timestampFromMs, todayStamp } from './time';

const NOW = new Date(2025, 4, 31, 9, 5, 3); // 2025-05-31T09:05:03 local

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe('local timestamps', () => {
  it('pads every field and carries no zone', () => {
    expect(localTimestamp()).toBe('2025-05-31T09:05:03');
    expect(todayStamp()).toBe('2025-05-31');
    expect(timestampFromMs(new Date(987, 0, 2, 3, 4, 5).getTime())).toBe('0987-01-02T03:04:05');
  });
});

describe('relativeTime', () => {
  const ago = (seconds: number) => timestampFromMs(NOW.getTime() - seconds * 1000);
  it.each([
    [ago(0), 'now'],
    [ago(59), 'now'],
    [ago(60), '1m'],
    [ago(3599), '59m'],
    [ago(3600), '1h'],
    [ago(86399), '23h'],
    [ago(86400), '1d'],
    [ago(2591999), '29d'],
    ['2099-01-01T00:00:00', 'now'],
    ['2025-05-31 08:05:03', '1h'],
    ['2025-05-31T09:00', '5m'],
    ['2025-05-30', '1d'],
    ['not a date', ''],
    ['', ''],
    ['2025-02-31T00:00:00', ''],
    ['2025-05-31T25:00:00', ''],
  ])('%j → %j', (text, age) => expect(relativeTime(text)).toBe(age));

  it('reads a timestamp without a zone as local time', () => {
    const local = new Date(2025, 4, 31, 8, 5, 3);
    expect(relativeTime('2025-05-31T08:05:03')).toBe('1h');
    expect(relativeTimeFromMs(local.getTime())).toBe('1h');
  });

  it('accepts an explicit zone', () => {
    const utc = new Date(NOW.getTime() - 7200 * 1000).toISOString();
    expect(relativeTime(utc)).toBe('2h');
  });

  it('shows a short date without the year past 30 days', () => {
    const then = new Date(2025, 3, 1, 12, 0, 0);
    const expected = then.toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
    expect(relativeTime('2025-04-01T12:00:00')).toBe(expected);
    expect(expected).not.toContain('2025');
  });
});
