// Local timestamps (`YYYY-MM-DDTHH:MM:SS`, no zone; they sort correctly as text)
// and the short relative ages shown in lists.

const two = (n: number) => String(n).padStart(2, '0');

function formatLocal(d: Date): string {
  return (
    `${String(d.getFullYear()).padStart(4, '0')}-${two(d.getMonth() + 1)}-${two(d.getDate())}` +
    `T${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`
  );
}

/** The current local wall-clock time as `YYYY-MM-DDTHH:MM:SS`. */
export function localTimestamp(): string {
  return formatLocal(new Date());
}

/** Today's local date as `YYYY-MM-DD`. */
export function todayStamp(): string {
  return localTimestamp().slice(0, 10);
}

/** Milliseconds since the epoch written as a local timestamp. */
export function timestampFromMs(ms: number): string {
  return formatLocal(new Date(ms));
}

// Local date and time without a zone, as people write them by hand too:
// `T` or a space between date and time, seconds and their fraction optional.
const LOCAL_FORM = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3})\d*)?)?)?$/;

/** Milliseconds since the epoch of a timestamp text, or NaN when it cannot be read. */
function readTime(text: string): number {
  const t = text.trim();
  const m = LOCAL_FORM.exec(t);
  if (m) {
    const [year, month, day, hour = 0, minute = 0, second = 0] = m.slice(1, 7).map((part) => Number(part ?? 0));
    const ms = m[7] ? Number(m[7].padEnd(3, '0')) : 0;
    const d = new Date(year, month - 1, day, hour, minute, second, ms);
    // The Date constructor rolls 2024-02-31 over into March: refuse such dates.
    const exact =
      d.getFullYear() === year && d.getMonth() === month - 1 && d.getDate() === day &&
      d.getHours() === hour && d.getMinutes() === minute && d.getSeconds() === second;
    return exact ? d.getTime() : NaN;
  }
  // Anything else with an explicit zone (as in ISO 8601 with `Z` or an offset).
  return /\d{4}-\d{2}-\d{2}T.*(?:Z|[+-]\d{2}:?\d{2})$/.test(t) ? Date.parse(t) : NaN;
}

// Made once: a date formatted with options makes its own formatter each time, a few
// milliseconds apiece, and every card of the list shows a date.
let shortDate: Intl.DateTimeFormat | undefined;
const shortDateFormat = () => (shortDate ??= new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric' }));

/**
 * Makes the cards' date formatter ahead of the first card: the first one loads the locale's
 * date data (tens of milliseconds), better spent while the library is on its way.
 */
export function prepareDates(): void {
  shortDateFormat();
}

/** Short age of a timestamp ("now", "5m", "3h", "12d", or a date such as "May 3"); empty when unreadable. */
export function relativeTime(text: string): string {
  const at = readTime(text);
  if (Number.isNaN(at)) return '';
  const s = Math.max(0, (Date.now() - at) / 1000);
  if (s < 60) return 'now';
  if (s < 3600) return `${Math.floor(s / 60)}m`;
  if (s < 86400) return `${Math.floor(s / 3600)}h`;
  if (s < 2592000) return `${Math.floor(s / 86400)}d`;
  return shortDateFormat().format(at);
}

/** `relativeTime` of a moment given in milliseconds since the epoch. */
export function relativeTimeFromMs(ms: number): string {
  return relativeTime(timestampFromMs(ms));
}
