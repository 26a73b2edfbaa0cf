// The search and command palette: one field, the notes it finds (or the
// recent ones) and the commands whose label matches, all under the keyboard.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { Icon, type IconName } from '../app/icons';
import { displayName, StatusIcon, type Status } from '../model';
import { moveHighlight, paletteRows, type PaletteCommand, type PaletteNote, type PaletteRow } from './palette';
import './palette.css';

/** The index as the palette uses it: answers come later, and a new `version` means the notes changed. */
export interface PaletteIndex {
  ready: boolean;
  version: number;
  search(query: string): Promise<readonly string[] | null>;
}

export interface CommandPaletteProps<N extends PaletteNote> {
  notes: readonly N[];
  index: PaletteIndex;
  commands: readonly PaletteCommand[];
  onOpenNote(rel: string): void;
  onClose(): void;
}

export function CommandPalette<N extends PaletteNote>({ notes, index, commands, onOpenNote, onClose }: CommandPaletteProps<N>) {
  const [query, setQuery] = useState('');
  const [at, setAt] = useState(0);
  const [hits, setHits] = useState<{ query: string; version: number; rels: readonly string[] } | null>(null);
  const asked = useRef(0);
  const list = useRef<HTMLDivElement>(null);
  const trimmed = query.trim();
  const { ready, version, search } = index;

  // Only the newest query's answer is taken; an older one arriving late is dropped.
  useEffect(() => {
    if (trimmed === '' || !ready) return;
    const seq = ++asked.current;
    void search(trimmed).then((rels) => {
      if (rels !== null && seq === asked.current) setHits({ query: trimmed, version, rels });
    });
  }, [trimmed, ready, version, search]);

  const current = hits !== null && hits.query === trimmed && hits.version === version ? hits.rels : null;
  const rows = useMemo(() => paletteRows(query, notes, current, commands), [query, notes, current, commands]);
  const highlighted = Math.min(at, Math.max(rows.length - 1, 0));

  useEffect(() => {
    list.current?.querySelector('.palette-item.on')?.scrollIntoView({ block: 'nearest' });
  }, [highlighted]);

  const activate = (row: PaletteRow<N> | undefined) => {
    if (!row) return;
    onClose();
    if (row.kind === 'note') onOpenNote(row.note.rel);
    else row.command.run();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      setAt(moveHighlight(highlighted, event.key, rows.length));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      activate(rows[highlighted]);
    }
  };

  const firstCommand = rows.findIndex((row) => row.kind === 'command');
  return (
    <div
      className="overlay palette-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="palette search-palette" role="dialog" aria-modal="true" aria-label="Search and commands" onMouseDown={(event) => event.stopPropagation()}>
        <div className="palette-input">
          <Icon name="search" />
          <input
            autoFocus
            dir="auto"
            value={query}
            placeholder="Search notes or type a command"
            aria-label="Search notes or type a command"
            spellCheck={false}
            onChange={(event) => {
              setQuery(event.target.value);
              setAt(0);
            }}
            onKeyDown={onKeyDown}
          />
          <kbd className="palette-key">Esc</kbd>
        </div>
        <div className="palette-list" ref={list} role="listbox" aria-label="Results">
          {rows.length === 0 && <div className="empty">No results</div>}
          {rows.map((row, i) => {
            const heading = i === 0 && row.kind === 'note' ? (trimmed === '' ? 'RECENT' : 'NOTES') : i === firstCommand ? 'COMMANDS' : null;
            const key = row.kind === 'note' ? row.note.rel : row.command.id;
            return (
              <div key={key} role="presentation">
                {heading && <div className="palette-section">{heading}</div>}
                <button
                  type="button"
                  role="option"
                  aria-selected={i === highlighted}
                  className={i === highlighted ? 'palette-item on' : 'palette-item'}
                  onMouseMove={() => i !== highlighted && setAt(i)}
                  onClick={() => activate(row)}
                >
                  {row.kind === 'note' ? (
                    <>
                      <StatusIcon status={row.note.status as Status} size={14} />
                      <span className="p-title" dir="auto">
                        {row.note.title}
                      </span>
                      <span className="p-sub" dir="auto">
                        {displayName(row.note.notebook)}
                      </span>
                    </>
                  ) : (
                    <>
                      <Icon name={row.command.icon as IconName} />
                      <span className="p-title" dir="auto">
                        {row.command.label}
                      </span>
                      {row.command.hint && <span className="p-sub mono">{row.command.hint}</span>}
                    </>
                  )}
                </button>
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}
