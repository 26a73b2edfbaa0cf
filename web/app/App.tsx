// The application's root: makes the controller, starts it, and draws the window.
import { useEffect, useState } from 'react';
import { ControllerContext } from './context';
import { createController, type Controller } from './controller';
import { NoteList } from './notelist';
import { SyncLine } from './schedules';
import { Sidebar } from './sidebar';
import { Workspace, workspaceStore } from './workspace';

/** Where the controller opens the settings dialog (a sync without a remote asks for one there). */
export const openSettingsAt = (section: string) => workspaceStore.getState().openSettings(section);
/** Closes the toolbar's export menu when an export starts (from the palette as well). */
export const closeExportMenu = () => workspaceStore.getState().setExportMenuOpen(false);

const SidebarWithSync = () => <Sidebar syncLine={<SyncLine />} />;

export function App({ controller }: { controller?: Controller }) {
  const [app] = useState(() => controller ?? createController({ openSettings: openSettingsAt, closeExportMenu }));
  useEffect(() => app.getState().start(), [app]);
  useEffect(() => app.getState().keepSearchIndex(), [app]);
  return (
    <ControllerContext.Provider value={app}>
      <Workspace Sidebar={SidebarWithSync} NoteList={NoteList} />
    </ControllerContext.Provider>
  );
}
