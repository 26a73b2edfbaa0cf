// Where the workspace shows the settings dialog: while it has a section to
// show, the dialog is drawn with the live settings, theme and controller.
import { lazy, Suspense, useCallback } from 'react';
import { loadSettingsDialog, updateSettings, useSettings, type SettingsPatch } from '../../settings';
import { useTheme } from '../../styles';
import { useApp, useController } from '../context';
import { useWorkspace } from './store';

const SettingsDialog = lazy(() => loadSettingsDialog().then((module) => ({ default: module.SettingsDialog })));

export function SettingsMount() {
  const section = useWorkspace((w) => w.settingsSection);
  if (section === null) return null;
  return (
    <Suspense fallback={null}>
      {/* Keyed by the section asked for: opening it elsewhere starts it afresh there. */}
      <Wired key={section} initial={section} />
    </Suspense>
  );
}

function Wired({ initial }: { initial: string }) {
  const controller = useController();
  const settings = useSettings();
  const mode = useTheme();
  const close = useWorkspace((w) => w.closeSettings);
  const pickTheme = useWorkspace((w) => w.pickTheme);
  const rootPath = useApp((s) => s.rootPath);
  const syncing = useApp((s) => s.syncing);
  const gitOk = useApp((s) => s.gitOk);
  const app = controller.getState;

  const onChange = useCallback((patch: SettingsPatch) => void updateSettings(patch), []);
  const onImport = useCallback(() => {
    close();
    void app().importFiles();
  }, [close, app]);

  return (
    <SettingsDialog
      settings={settings}
      onChange={onChange}
      mode={mode}
      onTheme={pickTheme}
      rootPath={rootPath}
      onOpenFolder={() => void app().openNotesFolder()}
      onBackupNow={() => app().runBackup()}
      onOpenBackups={() => void app().openBackups()}
      listBackups={() => app().listBackups()}
      onImport={onImport}
      onClose={close}
      onOpenUrl={(url) => void app().openLink(url)}
      initial={initial}
      syncing={syncing}
      onSyncNow={() => void app().syncNow()}
      gitOk={gitOk}
    />
  );
}
