// The top bar's export and import menu.
import { useLayoutEffect, useRef, useState } from 'react';
import { useController } from '../context';
import { Icon } from '../icons';
import type { ExportKind } from '../../exchange';
import { useWorkspace } from './store';

const EXPORTS = [
  { kind: 'html', label: 'HTML page', hint: '.html' },
  { kind: 'md', label: 'Markdown', hint: '.md' },
  { kind: 'pdf', label: 'PDF', hint: 'print' },
] as const satisfies readonly { kind: ExportKind; label: string; hint: string }[];

export function ExportMenu() {
  const controller = useController();
  const open = useWorkspace((s) => s.exportMenuOpen);
  const setOpen = useWorkspace((s) => s.setExportMenuOpen);
  const button = useRef<HTMLButtonElement>(null);
  const [at, setAt] = useState({ top: 0, right: 0 });

  // Below the button, its right edge on the button's.
  useLayoutEffect(() => {
    if (!open || !button.current) return;
    const box = button.current.getBoundingClientRect();
    setAt({ top: box.bottom + 6, right: Math.max(8, window.innerWidth - box.right) });
  }, [open]);

  useLayoutEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, setOpen]);

  const choose = (kind: ExportKind) => {
    setOpen(false);
    void controller.getState().exportNote(kind);
  };

  return (
    <>
      <button
        ref={button}
        type="button"
        className={open ? 'small-btn on' : 'small-btn'}
        aria-label="Export or import"
        title="Export / import"
        aria-expanded={open}
        aria-haspopup="menu"
        onClick={() => setOpen(!open)}
      >
        <Icon name="share" size={16} />
      </button>
      {open && (
        <>
          <div className="menu-catch" onMouseDown={() => setOpen(false)} />
          <div className="menu export-menu" role="menu" style={{ top: at.top, right: at.right }}>
            <div className="menu-head">Export note</div>
            {EXPORTS.map((entry) => (
              <button key={entry.label} type="button" role="menuitem" onClick={() => choose(entry.kind)}>
                <span className="ctx-label">{entry.label}</span>
                <span className="menu-hint mono">{entry.hint}</span>
              </button>
            ))}
            <div className="menu-sep" role="separator" />
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                setOpen(false);
                void controller.getState().importFiles();
              }}
            >
              <span className="ctx-label">Import files…</span>
              <span className="menu-hint mono">.md .html</span>
            </button>
          </div>
        </>
      )}
    </>
  );
}
