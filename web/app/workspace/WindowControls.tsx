// Minimize, maximize and close: the frameless window's own buttons.
import { closeWindow, minimize, toggleMaximize } from '../../platform';

const ignore = () => {};

export function WindowControls() {
  return (
    <div className="win-ctl">
      <button type="button" className="min" aria-label="Minimize" title="Minimize" onClick={() => void minimize().catch(ignore)}>
        <svg viewBox="0 0 10 10" aria-hidden="true" focusable="false">
          <path d="M2 5h6" />
        </svg>
      </button>
      <button type="button" className="max" aria-label="Maximize" title="Maximize" onClick={() => void toggleMaximize().catch(ignore)}>
        <svg viewBox="0 0 10 10" aria-hidden="true" focusable="false">
          <rect x="2" y="2" width="6" height="6" rx="1" />
        </svg>
      </button>
      <button type="button" className="close" aria-label="Close" title="Close" onClick={() => void closeWindow().catch(ignore)}>
        <svg viewBox="0 0 10 10" aria-hidden="true" focusable="false">
          <path d="M2.5 2.5l5 5M7.5 2.5l-5 5" />
        </svg>
      </button>
    </div>
  );
}
