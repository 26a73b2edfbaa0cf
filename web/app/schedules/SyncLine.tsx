// The sidebar's sync status line: how the last sync went; a click syncs now.
import { useSettings } from '../../settings';
import { useApp } from '../context';
import { Icon } from '../icons';
import { syncLine } from './timing';
import './sync.css';

export function SyncLine() {
  const settings = useSettings();
  const syncing = useApp((s) => s.syncing);
  const syncNow = useApp((s) => s.syncNow);
  // The age is worked out at each render; no timer of its own refreshes it.
  const line = syncLine(settings, syncing);
  if (line === null) return null;
  return (
    <button type="button" className={line.className} title={line.title} onClick={() => void syncNow()}>
      <Icon name="sync" size={14} className="sync-ico" />
      <span className="sync-text">{line.text}</span>
    </button>
  );
}
