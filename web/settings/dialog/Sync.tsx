// The Sync section: where to sync, when, and syncing now.
import { Note, PillGroup, Row, Stepper, TrimmedField } from './Controls';
import { lastSyncText } from './model';
import type { SettingsDialogProps } from './props';

type Props = Pick<SettingsDialogProps, 'settings' | 'onChange' | 'syncing' | 'onSyncNow' | 'gitOk' | 'onOpenUrl'>;

export const GIT_DOWNLOAD_URL = 'https://git-scm.com/downloads';
export const EXAMPLE_REMOTE = 'https://github.com/you/notes.git';

const MODES = [
  ['off', 'Off'],
  ['save', 'After saving'],
  ['interval', 'Every few minutes'],
] as const;

export function SyncSection({ settings, onChange, syncing, onSyncNow, gitOk, onOpenUrl }: Props) {
  const canSync = !syncing && settings.syncRemote !== '' && gitOk !== false;
  return (
    <>
      {gitOk === false && (
        <div className="set-notice" role="note">
          <p>
            <b>Git isn't installed.</b> Sync uses Git to send your notes to a private repository.
          </p>
          <button type="button" className="btn" onClick={() => onOpenUrl(GIT_DOWNLOAD_URL)}>
            Get Git (git-scm.com)
          </button>
        </div>
      )}
      <Row
        title="Repository URL"
        hint={
          <>
            A private repository you created, e.g. {EXAMPLE_REMOTE}
            <br />
            Sign-in uses your normal Git credentials; TAVLO never stores passwords or tokens.
          </>
        }
      >
        <TrimmedField label="Repository URL" className="set-field mono" placeholder={EXAMPLE_REMOTE} value={settings.syncRemote} onChange={(syncRemote) => onChange({ syncRemote })} />
      </Row>
      <Row title="Branch">
        <TrimmedField label="Branch" className="set-field short mono" value={settings.syncBranch} onChange={(syncBranch) => onChange({ syncBranch })} />
      </Row>
      <Row title="Sync automatically">
        <PillGroup label="Sync automatically" choices={MODES} value={settings.syncMode} onChange={(syncMode) => onChange({ syncMode })} />
      </Row>
      {settings.syncMode === 'interval' && (
        <Row title="Every">
          <Stepper label="Every" value={settings.syncMinutes} unit=" min" range={{ min: 5, max: 240, step: 5 }} onChange={(syncMinutes) => onChange({ syncMinutes })} />
        </Row>
      )}
      <Row title="Last sync" hint={lastSyncText(settings.lastSync, settings.lastSyncStatus, settings.lastSyncMessage)}>
        <button type="button" className="btn primary" disabled={!canSync} onClick={onSyncNow}>
          {syncing ? 'Syncing…' : 'Sync now'}
        </button>
      </Row>
      <Note>
        Each sync saves your changes, gets changes from the other computer and sends yours. If the same note changed in both places, both versions are kept: the other one is
        saved next to it as "(conflict)".
      </Note>
    </>
  );
}
