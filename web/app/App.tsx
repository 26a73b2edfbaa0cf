// The application's root: makes the controller, starts it, and lays out the window.
import { useEffect, useState } from 'react';
import { ControllerContext, useApp } from './context';
import { createController, type Controller } from './controller';
import { NoteEditor } from './NoteEditor';
import { NoteList } from './NoteList';
import { Sidebar } from './Sidebar';
import './app.css';

export function App({ controller }: { controller?: Controller }) {
  const [app] = useState(() => controller ?? createController());
  useEffect(() => app.getState().start(), [app]);
  return (
    <ControllerContext.Provider value={app}>
      <Workspace />
    </ControllerContext.Provider>
  );
}

function Workspace() {
  const flushSave = useApp((s) => s.flushSave);
  const newNote = useApp((s) => s.newNote);
  const toast = useApp((s) => s.toast);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return;
      const key = event.key.toLowerCase();
      if (key === 's') {
        event.preventDefault();
        void flushSave();
      } else if (key === 'n') {
        event.preventDefault();
        void newNote();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [flushSave, newNote]);

  return (
    <div className="window">
      <Sidebar />
      <NoteList />
      <NoteEditor />
      <div className={toast ? 'toast on' : 'toast'} role="status" data-testid="toast">
        {toast}
      </div>
    </div>
  );
}
