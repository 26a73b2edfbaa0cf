// The settings dialog's part of the controller: opening it (and asking once
// whether Git is installed when it opens at Sync), and the backup folder and
// web-link actions its rows run.
import { openUrl as platformOpenUrl } from '../platform';
import type { Bridge } from './bridge';

export interface PreferencesActions {
  /** Opens the settings dialog at a section; present only when the window has a dialog to open. */
  openSettings?: (section: string) => void;
  /** The backups' names, oldest first. */
  listBackups(): Promise<string[]>;
  /** Opens the backup folder in the file manager; a failure shows its text. */
  openBackups(): Promise<void>;
  /** Opens a web address in the user's browser; failures are ignored. */
  openLink(url: string): Promise<void>;
}

interface PreferencesDeps {
  get(): { gitOk: boolean | null; checkGit(): Promise<boolean>; showToast(text: string): void };
  bridge: Pick<Bridge, 'listBackups' | 'openBackups'>;
  open?: (section: string) => void;
  errorText(reason: unknown): string;
  openUrl?: (url: string) => Promise<void>;
}

export function preferencesSlice({ get, bridge, open, errorText, openUrl = platformOpenUrl }: PreferencesDeps): PreferencesActions {
  const actions: PreferencesActions = {
    listBackups: () => bridge.listBackups(),
    async openBackups() {
      try {
        await bridge.openBackups();
      } catch (reason) {
        get().showToast(errorText(reason));
      }
    },
    async openLink(url) {
      try {
        await openUrl(url);
      } catch {
        // nothing to undo; the user can still go there by hand
      }
    },
  };
  if (open) {
    actions.openSettings = (section) => {
      open(section);
      if (section === 'sync' && get().gitOk === null) void get().checkGit();
    };
  }
  return actions;
}
