// The notebook tree: nested rows with chevrons, inline name fields, the
// notebook menu, and drops of notes and notebooks.
import { memo, useCallback, useEffect, useMemo, useState, type DragEvent, type MouseEvent, type ReactNode } from 'react';
import { displayName } from '../../model';
import { useApp, useController } from '../context';
import { Icon } from '../icons';
import { openMenu, type MenuEntry } from '../menu';
import { NOTEBOOK_MIME, NOTES_MIME, canDropAtTop, canDropNotebook, lastSegment, parseDraggedNotes } from '../notebooks';
import { collapsedStore, useCollapsed } from './collapsed';
import { useCounts, useTree } from './hooks';
import { NameField } from './NameField';
import { NavItem } from './NavItem';

const carries = (event: DragEvent, type: string) => event.dataTransfer.types.includes(type);

/** What a row needs from the tree; the same object for every render, so rows stay memoised. */
interface RowActions {
  toggle(rel: string): void;
  select(rel: string): void;
  menu(event: MouseEvent, rel: string): void;
  dragOver(event: DragEvent, rel: string): void;
  dragLeave(event: DragEvent, rel: string): void;
  drop(event: DragEvent, rel: string): void;
}

interface RowProps {
  rel: string;
  depth: number;
  count: number;
  on: boolean;
  hasChildren: boolean;
  open: boolean;
  drop: boolean;
  actions: RowActions;
}

const bookIcon = <Icon name="book" size={16} />;

const TreeRow = memo(function TreeRow({ rel, depth, count, on, hasChildren, open, drop, actions }: RowProps) {
  let chevron = 'tree-chev';
  if (!hasChildren) chevron += ' none';
  if (open) chevron += ' open';
  return (
    <div
      className={drop ? 'tree-row drop' : 'tree-row'}
      style={{ paddingInlineStart: depth * 16 }}
      data-rel={rel}
      draggable
      onDragStart={(event) => {
        event.dataTransfer.setData(NOTEBOOK_MIME, rel);
        event.dataTransfer.effectAllowed = 'move';
      }}
      onDragOver={(event) => actions.dragOver(event, rel)}
      onDragLeave={(event) => actions.dragLeave(event, rel)}
      onDrop={(event) => actions.drop(event, rel)}
    >
      <button
        type="button"
        className={chevron}
        tabIndex={-1}
        aria-label={open ? 'Collapse' : 'Expand'}
        aria-hidden={hasChildren ? undefined : true}
        onClick={() => hasChildren && actions.toggle(rel)}
      >
        <Icon name="chevron" size={13} />
      </button>
      <NavItem
        icon={bookIcon}
        label={displayName(lastSegment(rel))}
        count={count}
        on={on}
        onClick={() => actions.select(rel)}
        onContextMenu={(event) => actions.menu(event, rel)}
      />
    </div>
  );
});

export function NotebookTree() {
  const controller = useController();
  const tree = useTree();
  const folderCounts = useCounts((c) => c.folders);
  const selected = useApp((s) => s.selectedNotebook);
  const creatingUnder = useApp((s) => s.creatingUnder);
  const renaming = useApp((s) => s.renaming);
  const collapsed = useCollapsed();
  // A notebook rel, '' for the top level, or null.
  const [dropTarget, setDropTarget] = useState<string | null>(null);

  // A drag that ends anywhere (dropped elsewhere, cancelled) leaves no target behind.
  useEffect(() => {
    const clear = () => setDropTarget(null);
    document.addEventListener('dragend', clear, true);
    document.addEventListener('drop', clear, true);
    return () => {
      document.removeEventListener('dragend', clear, true);
      document.removeEventListener('drop', clear, true);
    };
  }, []);

  const actions = useMemo<RowActions>(() => {
    const app = () => controller.getState();
    const menuOf = (rel: string): MenuEntry[] => [
      { label: 'New note here', icon: 'plus', run: () => void app().newNoteIn(rel) },
      { label: 'New sub-notebook', icon: 'book', run: () => app().setCreatingUnder(rel) },
      { label: 'Rename', icon: 'edit', run: () => app().setRenaming(rel) },
      { sep: true },
      { label: 'Delete notebook…', icon: 'trash', danger: true, run: () => void app().trashNotebook(rel) },
    ];
    return {
      toggle: (rel) => collapsedStore.toggle(rel),
      select: (rel) => app().selectNotebook(rel),
      menu: (event, rel) => openMenu(event, menuOf(rel)),
      dragOver(event, rel) {
        if (!carries(event, NOTES_MIME) && !carries(event, NOTEBOOK_MIME)) return;
        event.preventDefault();
        event.stopPropagation();
        event.dataTransfer.dropEffect = 'move';
        setDropTarget(rel);
      },
      dragLeave(event, rel) {
        // Moving onto the row's own chevron or entry is no leaving.
        if (event.currentTarget.contains(event.relatedTarget as Node | null)) return;
        setDropTarget((target) => (target === rel ? null : target));
      },
      drop(event, rel) {
        event.preventDefault();
        event.stopPropagation();
        setDropTarget(null);
        if (carries(event, NOTES_MIME)) {
          const rels = parseDraggedNotes(event.dataTransfer.getData(NOTES_MIME));
          if (rels.length > 0) void app().moveNotes(rels, rel);
          return;
        }
        const dragged = event.dataTransfer.getData(NOTEBOOK_MIME);
        if (dragged && canDropNotebook(dragged, rel)) void app().moveNotebook(dragged, rel);
      },
    };
  }, [controller]);

  const onTreeDragOver = useCallback((event: DragEvent<HTMLDivElement>) => {
    if (!carries(event, NOTEBOOK_MIME)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'move';
    setDropTarget('');
  }, []);

  const onTreeDragLeave = useCallback((event: DragEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget || event.currentTarget.contains(event.relatedTarget as Node | null)) return;
    setDropTarget(null);
  }, []);

  const onTreeDrop = useCallback(
    (event: DragEvent<HTMLDivElement>) => {
      if (!carries(event, NOTEBOOK_MIME)) return;
      event.preventDefault();
      setDropTarget(null);
      const dragged = event.dataTransfer.getData(NOTEBOOK_MIME);
      if (dragged && canDropAtTop(dragged)) void controller.getState().moveNotebook(dragged, '');
    },
    [controller],
  );

  const field = (key: string, depth: number, initial: string, submit: (text: string) => void, cancel: () => void) => (
    <NameField key={key} depth={depth} initial={initial} onSubmit={submit} onCancel={cancel} />
  );
  const app = () => controller.getState();
  const newField = (parent: string, depth: number) =>
    field(`new:${parent}`, depth, '', (text) => void app().addNotebook(parent, text), () => app().setCreatingUnder(null));

  const rows: ReactNode[] = [];
  const walk = (parent: string, depth: number) => {
    for (const rel of tree.children.get(parent) ?? []) {
      const hasChildren = tree.children.has(rel);
      const open = hasChildren && !collapsed.has(rel);
      if (renaming === rel) {
        rows.push(field(`rename:${rel}`, depth, lastSegment(rel), (text) => void app().renameNotebook(rel, text), () => app().setRenaming(null)));
      } else {
        rows.push(
          <TreeRow
            key={rel}
            rel={rel}
            depth={depth}
            count={folderCounts.get(rel) ?? 0}
            on={selected === rel}
            hasChildren={hasChildren}
            open={open}
            drop={dropTarget === rel}
            actions={actions}
          />,
        );
      }
      if (creatingUnder === rel) rows.push(newField(rel, depth + 1));
      if (open) walk(rel, depth + 1);
    }
  };
  walk('', 0);
  if (creatingUnder === '') rows.push(newField('', 0));

  return (
    <div
      className={dropTarget === '' ? 'tree drop-root' : 'tree'}
      role="group"
      aria-label="Notebook tree"
      onDragOver={onTreeDragOver}
      onDragLeave={onTreeDragLeave}
      onDrop={onTreeDrop}
    >
      {rows}
    </div>
  );
}
