// An idle period may last 50 ms. The editor's background parse fills the period it
// is given and then applies what it parsed in the same task, which so runs past
// 50 ms and holds a frame or a keystroke behind it. Idle periods are reported as
// at most IDLE_SLICE_MS long, so a slice is the parser's shortest (25 ms).
export const IDLE_SLICE_MS = 30;

type IdleTarget = Pick<Window, 'requestIdleCallback'>;

const shortened = new WeakSet<IdleTarget>();

/** Caps the time left that `target`'s idle callbacks are told of; once per target, and only where it has idle callbacks. */
export function shortIdlePeriods(target: IdleTarget): void {
  if (shortened.has(target) || typeof target.requestIdleCallback !== 'function') return;
  shortened.add(target);
  const request = target.requestIdleCallback.bind(target);
  target.requestIdleCallback = (callback, options) =>
    request(
      (deadline) =>
        callback({
          didTimeout: deadline.didTimeout,
          timeRemaining: () => Math.min(IDLE_SLICE_MS, deadline.timeRemaining()),
        }),
      options,
    );
}
