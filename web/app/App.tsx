// The application's root: makes the controller, starts it, and draws the window.
import { useEffect, useState, type ComponentType } from 'react';
import { ControllerContext } from './context';
import { createController, type Controller } from './controller';
import { NoteList as PlainNoteList } from './NoteList';
import { Sidebar as PlainSidebar } from './Sidebar';
import { Workspace } from './workspace';
import './app.css';

// The sidebar and the note list come from their own folders; until a folder
// exists the plain column stands in for it.
const sidebarModule = Object.values(import.meta.glob<{ Sidebar: ComponentType }>('./sidebar/index.ts', { eager: true }))[0];
const noteListModule = Object.values(import.meta.glob<{ NoteList: ComponentType }>('./notelist/index.ts', { eager: true }))[0];
const Sidebar = sidebarModule?.Sidebar ?? PlainSidebar;
const NoteList = noteListModule?.NoteList ?? PlainNoteList;

export function App({ controller }: { controller?: Controller }) {
  const [app] = useState(() => controller ?? createController());
  useEffect(() => app.getState().start(), [app]);
  return (
    <ControllerContext.Provider value={app}>
      <Workspace Sidebar={Sidebar} NoteList={NoteList} />
    </ControllerContext.Provider>
  );
}
