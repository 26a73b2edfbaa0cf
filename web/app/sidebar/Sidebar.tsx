// The left column: what the note list shows (views, notebooks, status, tags),
// where notebooks are made and moved, and the window's foot buttons.
import { useRef, type ReactNode } from 'react';
import { STATUSES, STATUS_LABELS, StatusIcon } from '../../model';
import { toggleTheme, useTheme } from '../../styles';
import { useApp } from '../context';
import { showsLibrary } from '../screen';
import { Icon, type IconName } from '../icons';
import type { View } from '../select';
import { dragRegion, logoUrl, useWorkspace } from '../workspace';
import { useCounts } from './hooks';
import { useSlidingIndicator } from './indicator';
import { NavItem } from './NavItem';
import { NotebookTree } from './NotebookTree';
import './sidebar.css';

export interface SidebarProps {
  /** The sync status line, drawn between the scrolling area and the foot. */
  syncLine?: ReactNode;
}

export function Sidebar({ syncLine }: SidebarProps) {
  const area = useRef<HTMLDivElement>(null);
  const indicator = useRef<HTMLDivElement>(null);
  useSlidingIndicator(area, indicator);
  return (
    <aside className="sidebar" aria-label="Main">
      <div className="brand" {...dragRegion}>
        <img className="logo" src={logoUrl} alt="" draggable={false} />
        <span className="brand-name">TAVLO</span>
      </div>
      <SearchButton />
      <div className="side-scroll" ref={area}>
        <div className="side-ind" ref={indicator} aria-hidden="true" />
        <FixedViews />
        <NotebookSection />
        <StatusSection />
        <TagSection />
      </div>
      {syncLine}
      <Foot />
    </aside>
  );
}

function SearchButton() {
  // Opens the search palette once it is mounted in the workspace.
  const openPalette = useWorkspace((w) => w.setPaletteOpen);
  return (
    <button type="button" className="search-btn" onClick={() => openPalette(true)}>
      <Icon name="search" size={15} />
      <span className="search-label">Search</span>
      <kbd className="search-key">Ctrl K</kbd>
    </button>
  );
}

const icon = (name: IconName) => <Icon name={name} size={16} />;
const ICONS = { all: icon('notes'), pinned: icon('pin'), devlog: icon('clock'), snippets: icon('code'), templates: icon('template'), trash: icon('trash') };

function FixedViews() {
  // A view's entry is active only while nothing narrows it further.
  const active = useApp((s) => (s.selectedNotebook === null && s.statusFilter === 'all' && s.tagFilter === null ? s.view : null));
  const chooseView = useApp((s) => s.chooseView);
  const openDevLog = useApp((s) => s.openDevLog);
  const all = useCounts((c) => c.all);
  const pinned = useCounts((c) => c.pinned);
  const snippets = useCounts((c) => c.folders.get('snippets') ?? 0);
  const templates = useCounts((c) => c.folders.get('templates') ?? 0);
  const entry = (view: View, label: string, count?: number) => (
    <NavItem icon={ICONS[view]} label={label} count={count} on={active === view} onClick={() => (view === 'devlog' ? void openDevLog() : chooseView(view))} />
  );
  return (
    <nav className="side-sec views" aria-label="Views">
      {entry('all', 'All notes', all)}
      {entry('pinned', 'Pinned', pinned)}
      {entry('devlog', 'Dev log')}
      {entry('snippets', 'Snippets', snippets)}
      {entry('templates', 'Templates', templates)}
    </nav>
  );
}

function NotebookSection() {
  const setCreatingUnder = useApp((s) => s.setCreatingUnder);
  const loaded = useApp(showsLibrary);
  return (
    <section className="side-sec" aria-label="Notebooks">
      <div className="side-title">
        <span>Notebooks</span>
        <button type="button" className="side-add" aria-label="New notebook" title="New notebook" onClick={() => setCreatingUnder('')}>
          <Icon name="plus" size={14} />
        </button>
      </div>
      {loaded ? (
        <NotebookTree />
      ) : (
        // A large library takes seconds to read: an empty tree would say it has no notebooks.
        <p className="side-loading" role="status">
          Reading notes…
        </p>
      )}
    </section>
  );
}

function StatusSection() {
  const statusFilter = useApp((s) => s.statusFilter);
  const toggle = useApp((s) => s.toggleStatusFilter);
  const counts = useCounts((c) => c.status);
  return (
    <section className="side-sec" aria-label="Status">
      <div className="side-title">
        <span>Status</span>
      </div>
      {STATUSES.map((status) => (
        <NavItem
          key={status}
          icon={<StatusIcon status={status} size={15} />}
          label={STATUS_LABELS[status]}
          count={counts[status]}
          on={statusFilter === status}
          onClick={() => toggle(status)}
        />
      ))}
    </section>
  );
}

const hashIcon = icon('hash');

function TagSection() {
  const tagFilter = useApp((s) => s.tagFilter);
  const toggle = useApp((s) => s.toggleTagFilter);
  const tags = useCounts((c) => c.tags);
  if (tags.length === 0) return null;
  return (
    <section className="side-sec" aria-label="Tags">
      <div className="side-title">
        <span>Tags</span>
      </div>
      {tags.map(([tag, count]) => (
        <NavItem key={tag} icon={hashIcon} label={tag} count={count} on={tagFilter === tag} onClick={() => toggle(tag)} />
      ))}
    </section>
  );
}

function Foot() {
  const inTrash = useApp((s) => s.view === 'trash');
  const chooseView = useApp((s) => s.chooseView);
  const openNotesFolder = useApp((s) => s.openNotesFolder);
  const rootPath = useApp((s) => s.rootPath);
  const openSettings = useWorkspace((w) => w.openSettings);
  const trash = useCounts((c) => c.trash);
  const dark = useTheme() === 'dark';
  return (
    <div className="side-foot">
      <NavItem icon={ICONS.trash} label="Trash" count={trash} on={inTrash} onClick={() => chooseView('trash')} />
      <div className="foot-btns">
        <button type="button" className="small-btn" aria-label="Toggle theme" title={dark ? 'Light mode' : 'Dark mode'} onClick={toggleTheme}>
          <Icon name={dark ? 'sun' : 'moon'} size={16} />
        </button>
        <button
          type="button"
          className="small-btn"
          aria-label="Open notes folder"
          title="Open notes folder"
          data-root={rootPath || undefined}
          onClick={() => void openNotesFolder()}
        >
          <Icon name="folder" size={16} />
        </button>
        <button type="button" className="small-btn" aria-label="Settings" title="Settings (Ctrl ,)" onClick={() => openSettings('general')}>
          <Icon name="gear" size={16} />
        </button>
      </div>
    </div>
  );
}
