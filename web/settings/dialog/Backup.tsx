// The Backup section: when backups run, how many are kept, and the list.
import { PillGroup, Row, Stepper, SwitchRow } from './Controls';
import { lastBackupText, newestFirst } from './model';
import type { SettingsDialogProps } from './props';

type Props = Pick<SettingsDialogProps, 'settings' | 'onChange' | 'onOpenBackups'> & {
  /** The backups as listed (oldest first), or null until listed. */
  backups: readonly string[] | null;
  /** What the last press of Back up now says; empty before one. */
  status: string;
  onBackupNow(): void;
};

const EVERY = [
  ['start', 'Every start'],
  ['daily', 'Daily'],
  ['weekly', 'Weekly'],
] as const;

export function BackupSection({ settings, onChange, onOpenBackups, backups, status, onBackupNow }: Props) {
  return (
    <>
      <SwitchRow title="Automatic backup" hint="Copies the whole notes folder to the app's backup folder." checked={settings.autoBackup} onChange={(autoBackup) => onChange({ autoBackup })} />
      <Row title="How often">
        <PillGroup label="How often" choices={EVERY} value={settings.backupEvery} onChange={(backupEvery) => onChange({ backupEvery })} />
      </Row>
      <Row title="Keep">
        <Stepper label="Keep" value={settings.backupKeep} unit=" backups" range={{ min: 1, max: 50, step: 1 }} onChange={(backupKeep) => onChange({ backupKeep })} />
      </Row>
      <Row title="Last backup" hint={lastBackupText(status, settings.lastBackup)}>
        <button type="button" className="btn primary" onClick={onBackupNow}>
          Back up now
        </button>
        <button type="button" className="btn" onClick={onOpenBackups}>
          Open folder
        </button>
      </Row>
      {backups !== null && backups.length > 0 && (
        <ul className="backup-list mono" aria-label="Backups">
          {newestFirst(backups).map((name) => (
            <li key={name}>{name}</li>
          ))}
        </ul>
      )}
    </>
  );
}
