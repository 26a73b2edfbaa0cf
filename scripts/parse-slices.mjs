// A build step for the editor's language package. Its background parser works in slices of up
// to 100 ms wherever the browser can tell it that input is waiting (trusting that to stop a
// slice for a keystroke), and wherever there is no idle callback (the desktop web view); within
// an idle period up to 45 ms. Nothing stops a slice for a frame, and the update that follows
// the last slice adds its own time, so scrolling and the list stutter while a long note is
// parsed after it opens. This step bounds every slice to 10-25 ms, within the idle period's
// deadline where there is one.

const SLICE = 'deadline && !isInputPending ? Math.max(25 /* Work.MinSlice */, deadline.timeRemaining() - 5) : 1e9';
const BOUNDED_SLICE = 'Math.min(25, deadline ? Math.max(10, deadline.timeRemaining() - 5) : 25)';

/** The package's code with each parse slice bounded (see above); throws when the code is not the one this was written for. */
export function parseWithinDeadline(code) {
  const at = code.indexOf(SLICE);
  if (at < 0 || code.indexOf(SLICE, at + 1) >= 0) {
    throw new Error('parse-slices: the editor language package changed; look again at how its parser slices its work');
  }
  return code.replace(SLICE, BOUNDED_SLICE);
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
