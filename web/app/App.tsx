// The application's root: makes the controller, starts it, and draws the window.
import { useEffect, useState } from 'react';
import { ControllerContext } from './context';
import { createController, type Controller } from './controller';
import { NoteList } from './notelist';
import { Sidebar } from './sidebar';
import { Workspace } from './workspace';

export function App({ controller }: { controller?: Controller }) {
  const [app] = useState(() => controller ?? createController());
  useEffect(() => app.getState().start(), [app]);
  useEffect(() => app.getState().keepSearchIndex(), [app]);
  return (
    <ControllerContext.Provider value={app}>
      <Workspace Sidebar={Sidebar} NoteList={NoteList} />
    </ControllerContext.Provider>
  );
}
