// The settings dialog: a navigation column of sections and the chosen
// section's rows. Every control writes through `onChange` at once; there is
// no OK or Cancel.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Icon } from '../../app/icons';
import logoUrl from '../../app/workspace/tavlo-logo.svg';
import { BackupSection } from './Backup';
import { failureText, sectionOf, SECTIONS, type Section } from './model';
import type { SettingsDialogProps } from './props';
import { EditingSection, FeaturesSection, GeneralSection, KeysSection, PreviewSection } from './Sections';
import { SyncSection } from './Sync';
import { ThemesSection } from './Themes';
import './settings.css';

export function SettingsDialog(props: SettingsDialogProps) {
  const { onClose } = props;
  const [section, setSection] = useState<Section>(() => sectionOf(props.initial));
  const backups = useBackups(props.listBackups, section.id === 'backup');
  const [backupStatus, setBackupStatus] = useState('');
  const dialog = useRef<HTMLDivElement>(null);

  useEffect(() => {
    // Escape belongs to this dialog while it is open: caught on the window
    // before any other listener (shortcuts, palette, editor) can see it.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);

  useEffect(() => {
    // Keys typed while the dialog is open go to it, not to the editor behind.
    const before = document.activeElement;
    dialog.current?.focus({ preventScroll: true });
    return () => {
      // Focus goes back where it was, unless something opened since has taken it.
      const now = document.activeElement;
      const lost = now === null || now === document.body;
      if (lost && before instanceof HTMLElement && before.isConnected) before.focus({ preventScroll: true });
    };
  }, []);

  const backUpNow = useCallback(async () => {
    setBackupStatus('Backing up…');
    try {
      const name = await props.onBackupNow();
      setBackupStatus('Saved ' + name);
      backups.reload();
    } catch (reason) {
      setBackupStatus('Backup failed: ' + failureText(reason));
    }
  }, [props.onBackupNow, backups.reload]);

  return (
    <div className="overlay" onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div ref={dialog} className="settings settings-dialog" role="dialog" aria-modal="true" aria-label="Settings" tabIndex={-1}>
        <nav className="set-nav" aria-label="Sections">
          <div className="set-brand">
            <img src={logoUrl} alt="" width={24} height={24} draggable={false} />
            <span>Settings</span>
          </div>
          {SECTIONS.map((item) => (
            <button
              key={item.id}
              type="button"
              className={item.id === section.id ? 'nav-item on' : 'nav-item'}
              aria-current={item.id === section.id ? 'page' : undefined}
              onClick={() => setSection(item)}
            >
              <Icon name={item.icon} size={16} />
              <span>{item.label}</span>
            </button>
          ))}
        </nav>
        <div className="set-body">
          <div className="set-head">
            <h2>{section.label}</h2>
            <button type="button" className="small-btn" aria-label="Close settings" title="Close (Esc)" onClick={onClose}>
              <Icon name="close" size={16} />
            </button>
          </div>
          {/* Keyed by section: the content is built afresh (and fades in) on every change. */}
          <div key={section.id} className="set-scroll">
            <Content {...props} section={section} backups={backups.names} backupStatus={backupStatus} onBackUp={backUpNow} />
          </div>
        </div>
      </div>
    </div>
  );
}

type ContentProps = SettingsDialogProps & {
  section: Section;
  backups: readonly string[] | null;
  backupStatus: string;
  onBackUp(): void;
};

function Content(props: ContentProps) {
  const { settings, onChange } = props;
  switch (props.section.id) {
    case 'general':
      return <GeneralSection settings={settings} onChange={onChange} rootPath={props.rootPath} onOpenFolder={props.onOpenFolder} onImport={props.onImport} />;
    case 'themes':
      return <ThemesSection settings={settings} onChange={onChange} mode={props.mode} onTheme={props.onTheme} />;
    case 'editing':
      return <EditingSection settings={settings} onChange={onChange} />;
    case 'preview':
      return <PreviewSection settings={settings} onChange={onChange} />;
    case 'keys':
      return <KeysSection />;
    case 'features':
      return <FeaturesSection settings={settings} onChange={onChange} onImport={props.onImport} />;
    case 'sync':
      return (
        <SyncSection settings={settings} onChange={onChange} syncing={props.syncing} onSyncNow={props.onSyncNow} gitOk={props.gitOk} onOpenUrl={props.onOpenUrl} />
      );
    case 'backup':
      return (
        <BackupSection
          settings={settings}
          onChange={onChange}
          onOpenBackups={props.onOpenBackups}
          backups={props.backups}
          status={props.backupStatus}
          onBackupNow={props.onBackUp}
        />
      );
  }
}

/**
 * The backup names, listed afresh each time the Backup section becomes
 * current and after each backup; a failed listing shows none. Only the newest
 * request's answer is kept, so a slow early answer cannot replace a later one.
 */
function useBackups(list: () => Promise<string[]>, shown: boolean) {
  const [names, setNames] = useState<readonly string[] | null>(null);
  const asked = useRef(0);
  const lister = useRef(list);
  lister.current = list;
  const reload = useCallback(() => {
    const ask = ++asked.current;
    const keep = (found: readonly string[]) => {
      if (ask === asked.current) setNames(found);
    };
    lister.current().then(
      (found) => keep(Array.isArray(found) ? found : []),
      () => keep([]),
    );
  }, []);
  useEffect(() => {
    if (shown) reload();
  }, [shown, reload]);
  useEffect(
    () => () => {
      // Answers arriving after the dialog closed are dropped.
      asked.current = -1;
    },
    [],
  );
  return { names, reload };
}
