// The one-line message at the foot of the window.
import { useApp } from '../context';

export function Toast() {
  const toast = useApp((s) => s.toast);
  return (
    <div className={toast ? 'toast on' : 'toast'} role="status" data-testid="toast">
      {toast}
    </div>
  );
}
