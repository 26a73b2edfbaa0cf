// A build step for the editor's language package. Its background parser works in slices of up
// to 100 ms wherever the browser can tell it that input is waiting, trusting that to stop a
// slice for a keystroke; but nothing stops one for a frame, so scrolling and the list stutter
// while a long note is parsed after it opens. Where there is no such signal (the desktop web
// view) it works within the idle period's deadline instead (25 to 45 ms): this step makes it do
// so everywhere, and still stop early for input.

const SLICE = 'deadline && !isInputPending ? Math.max(25 /* Work.MinSlice */, deadline.timeRemaining() - 5) : 1e9';
const WITHIN_DEADLINE = 'deadline ? Math.max(25 /* Work.MinSlice */, deadline.timeRemaining() - 5) : 1e9';

/** The package's code with the parse slice bounded by the idle deadline; throws when the code is not the one this was written for. */
export function parseWithinDeadline(code) {
  const at = code.indexOf(SLICE);
  if (at < 0 || code.indexOf(SLICE, at + 1) >= 0) {
    throw new Error('parse-slices: the editor language package changed; look again at how its parser slices its work');
  }
  return code.replace(SLICE, WITHIN_DEADLINE);
}

export function parseSlicesPlugin() {
  return {
    name: 'parse-slices',
    transform(code, id) {
      if (!/[\\/]node_modules[\\/]@codemirror[\\/]language[\\/]dist[\\/]index\.js$/.test(id)) return null;
      return { code: parseWithinDeadline(code), map: null };
    },
  };
}
