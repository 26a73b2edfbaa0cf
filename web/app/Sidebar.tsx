// Left column: the views, the notebooks and where the library lives.
import { useApp } from './context';
import type { View } from './select';

const VIEW_LABELS: Array<[View, string]> = [
  ['all', 'All notes'],
  ['pinned', 'Pinned'],
  ['devlog', 'Dev log'],
  ['snippets', 'Snippets'],
  ['templates', 'Templates'],
  ['trash', 'Trash'],
];

export function Sidebar() {
  const view = useApp((s) => s.view);
  const selectedNotebook = useApp((s) => s.selectedNotebook);
  const folders = useApp((s) => s.folders);
  const rootPath = useApp((s) => s.rootPath);
  const chooseView = useApp((s) => s.chooseView);
  const selectNotebook = useApp((s) => s.selectNotebook);
  const notebooks = folders.filter((folder) => !folder.startsWith('.'));

  return (
    <aside className="sidebar" aria-label="Main">
      <div className="brand">TAVLO</div>
      <nav className="views">
        {VIEW_LABELS.map(([id, label]) => (
          <button
            key={id}
            type="button"
            className={view === id && selectedNotebook === null ? 'nav-item on' : 'nav-item'}
            data-testid={`view-${id}`}
            onClick={() => chooseView(id)}
          >
            {label}
          </button>
        ))}
      </nav>
      <h2 className="side-head">Notebooks</h2>
      <ul className="notebooks" aria-label="Notebooks">
        {notebooks.map((folder) => (
          <li key={folder} className="mono">
            <button
              type="button"
              className={selectedNotebook === folder ? 'nav-item on' : 'nav-item'}
              onClick={() => selectNotebook(folder)}
            >
              {folder}
            </button>
          </li>
        ))}
      </ul>
      <p className="root-path mono" title="Notes folder">
        {rootPath}
      </p>
    </aside>
  );
}
