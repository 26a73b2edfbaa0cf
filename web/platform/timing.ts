// The moments a start is judged by, told by the page in the window: its first frame (told by
// index.html itself, before any script has loaded) and the first frame that holds the workspace.
// They are written to the page's console, which reaches the process's standard error only when
// the start-up benchmark asks for it; otherwise nobody sees them.
import { isWindowMode } from './shell';

/** Reports the frame after the performance mark `workspaceMark`. */
export function reportStartTimings(workspaceMark: string): void {
  if (!isWindowMode() || typeof PerformanceObserver === 'undefined') return;
  // Two frames: the first callback runs before its frame is drawn.
  const afterPaint = (name: string) =>
    requestAnimationFrame(() =>
      requestAnimationFrame(() => console.info(`tavlo-timing ${name} ${Math.round(performance.timeOrigin + performance.now())}`)),
    );
  const observer = new PerformanceObserver((list) => {
    if (!list.getEntries().some((entry) => entry.name === workspaceMark)) return;
    observer.disconnect();
    afterPaint('workspace');
  });
  observer.observe({ type: 'mark', buffered: true });
}
