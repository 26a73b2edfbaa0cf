// Draws the open context menu over a full-window catcher, kept 8 px inside the window.
import { useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Icon } from '../icons';
import { closeMenu, useOpenMenu, type MenuEntry, type MenuItem } from './store';

/** The margin kept between a menu and the window's right and bottom edges. */
export const MENU_MARGIN = 8;

/** Where a menu of the given size goes when asked for at (x, y) in a window of the given size. */
export function placeMenu(
  at: { x: number; y: number },
  menu: { width: number; height: number },
  win: { width: number; height: number },
): { x: number; y: number } {
  return {
    x: Math.max(0, Math.min(at.x, win.width - menu.width - MENU_MARGIN)),
    y: Math.max(0, Math.min(at.y, win.height - menu.height - MENU_MARGIN)),
  };
}

const isItem = (entry: MenuEntry): entry is MenuItem => !entry.sep;

export function ContextMenu() {
  const open = useOpenMenu();
  if (!open) return null;
  // Keyed by the request so a menu opened over another one is placed afresh.
  return <PlacedMenu key={`${open.x},${open.y},${open.entries.length}`} x={open.x} y={open.y} entries={open.entries} />;
}

function PlacedMenu({ x, y, entries }: { x: number; y: number; entries: readonly MenuEntry[] }) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ x, y });

  useLayoutEffect(() => {
    const menu = ref.current;
    if (!menu) return;
    setPos(placeMenu({ x, y }, { width: menu.offsetWidth, height: menu.offsetHeight }, { width: window.innerWidth, height: window.innerHeight }));
    menu.focus({ preventScroll: true });
  }, [x, y]);

  useLayoutEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        closeMenu();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  // Up and down move between the enabled entries, as in a native menu.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const buttons = [...(ref.current?.querySelectorAll<HTMLButtonElement>('button:not(:disabled)') ?? [])];
    if (buttons.length === 0) return;
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const step = event.key === 'ArrowDown' ? 1 : -1;
    const next = at < 0 ? (step > 0 ? 0 : buttons.length - 1) : (at + step + buttons.length) % buttons.length;
    buttons[next].focus();
  };

  return (
    <>
      <div
        className="menu-catch"
        onMouseDown={() => closeMenu()}
        onContextMenu={(event) => {
          event.preventDefault();
          closeMenu();
        }}
      />
      <div
        ref={ref}
        className="menu ctx-menu"
        role="menu"
        tabIndex={-1}
        style={{ left: pos.x, top: pos.y }}
        onKeyDown={onKeyDown}
        onContextMenu={(event) => event.preventDefault()}
      >
        {entries.map((entry, i) =>
          isItem(entry) ? (
            <button
              key={i}
              type="button"
              role="menuitem"
              className={entry.danger ? 'danger' : undefined}
              disabled={entry.disabled}
              onClick={() => {
                closeMenu();
                entry.run?.();
              }}
            >
              {entry.glyph ?? (entry.icon ? <Icon name={entry.icon} size={15} /> : <span className="icon-gap" aria-hidden="true" />)}
              <span className="ctx-label">{entry.label}</span>
            </button>
          ) : (
            <div key={i} className="menu-sep" role="separator" />
          ),
        )}
      </div>
    </>
  );
}
