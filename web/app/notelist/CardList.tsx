// The scrolling column of cards. With thousands of notes only the cards in
// and near view are drawn; the rest are space of their (estimated) height.
import { memo, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent } from 'react';
import { bodyHasText, type Note } from '../../model';
import { useController } from '../context';
import { openMenu } from '../menu';
import { replacedAt } from '../select';
import { cardMenu } from './actions';
import { NoteCard, sameCard, type CardHandlers, type NoteCardProps } from './NoteCard';
import { clickCard, draggedRels } from './selection';
import { useVirtualList } from './virtual';

/** The drag type of notes; its data is a JSON array of their rels. */
export const NOTES_TYPE = 'application/x-tavlo-notes';

// Card heights as drawn by notelist.css (with the gap below each card): a
// card with a body shows an excerpt of one or two lines.
const CARD_PLAIN = 66;
const CARD_EXCERPT = 102;
const OVERSCAN = 480;

/** Whether `notes` are the notes `rels` names, in the same order. */
function sameRels(notes: readonly Note[], rels: readonly string[]): boolean {
  if (notes.length !== rels.length) return false;
  for (let i = 0; i < notes.length; i++) if (notes[i].rel !== rels[i]) return false;
  return true;
}

/** Puts the drag picture under the pointer: the title, or "N notes" for several. */
function dragPicture(event: DragEvent, text: string) {
  const ghost = document.createElement('div');
  ghost.className = 'drag-ghost';
  ghost.textContent = text;
  document.body.appendChild(ghost);
  event.dataTransfer.setDragImage(ghost, 12, 12);
  // The browser has taken its picture once this handler returns.
  setTimeout(() => ghost.remove(), 0);
}

export interface CardListProps {
  shown: Note[];
  /** Notes that follow the cards of a first screen, not yet made: the list keeps room for them. */
  beyond?: { count: number; withText: number };
  currentRel: string | null;
  selecting: boolean;
  selected: ReadonlySet<string>;
}

/** The room the cards after a first screen's take, as their heights are estimated. */
const beyondHeight = ({ count, withText }: { count: number; withText: number }) => withText * CARD_EXCERPT + (count - withText) * CARD_PLAIN;

export function CardList({ shown, beyond, currentRel, selecting, selected }: CardListProps) {
  const controller = useController();
  const latest = useRef({ shown, selected });
  latest.current = { shown, selected };

  // The same rels in the same order keep the same array, so an edit that
  // does not reorder the list does not lay out ten thousand rows again. A
  // note edited in place is known to keep the order without comparing it.
  const keysRef = useRef<{ shown: readonly Note[]; keys: readonly string[] }>({ shown: [], keys: [] });
  const keys = useMemo(() => {
    const before = keysRef.current;
    let next = before.keys;
    if (replacedAt(before.shown, shown) === -2 && !sameRels(shown, next)) next = shown.map((note) => note.rel);
    keysRef.current = { shown, keys: next };
    return next;
  }, [shown]);
  const [focusRel, setFocusRel] = useState<string | null>(null);
  const [focusWanted, setFocusWanted] = useState<number | null>(null);
  const keep = focusRel === null ? -1 : keys.indexOf(focusRel);

  const list = useVirtualList({
    keys,
    estimate: (i) => (bodyHasText(shown[i]) ? CARD_EXCERPT : CARD_PLAIN),
    overscan: OVERSCAN,
    keep,
  });

  // Cards drawn before the user first scrolls rise in; those that scroll into view later just appear.
  const scrolled = useRef(false);

  const handlers = useMemo<CardHandlers>(
    () => ({
      click(event, rel) {
        clickCard(controller, event, rel, latest.current.shown);
      },
      menu(event, rel) {
        const note = latest.current.shown.find((n) => n.rel === rel);
        if (note) openMenu(event, cardMenu(controller, note));
      },
      drag(event, rel) {
        const { shown: notes, selected: chosen } = latest.current;
        const rels = draggedRels(notes, chosen, rel);
        event.dataTransfer.setData(NOTES_TYPE, JSON.stringify(rels));
        event.dataTransfer.effectAllowed = 'move';
        const title = notes.find((n) => n.rel === rel)?.title ?? '';
        dragPicture(event, rels.length > 1 ? `${rels.length} notes` : title);
      },
    }),
    [controller],
  );

  // Arrow keys, Home, End and the page keys move the focus between cards, drawing them as needed.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const card = (event.target as HTMLElement).closest<HTMLElement>('.note-card');
    const row = card?.closest<HTMLElement>('[data-index]');
    if (!row || event.altKey || event.ctrlKey || event.metaKey) return;
    const at = Number(row.dataset.index);
    const page = Math.max(1, Math.floor((event.currentTarget.clientHeight || 600) / CARD_EXCERPT));
    const target =
      event.key === 'ArrowDown' ? at + 1
      : event.key === 'ArrowUp' ? at - 1
      : event.key === 'Home' ? 0
      : event.key === 'End' ? keys.length - 1
      : event.key === 'PageDown' ? at + page
      : event.key === 'PageUp' ? at - page
      : null;
    if (target === null) return;
    event.preventDefault();
    const index = Math.max(0, Math.min(keys.length - 1, target));
    setFocusRel(keys[index]);
    setFocusWanted(index);
    list.scrollToIndex(index);
  };

  useLayoutEffect(() => {
    if (focusWanted === null) return;
    const card = document.querySelector<HTMLElement>(`.note-list [data-index="${focusWanted}"] .note-card`);
    if (card) {
      card.focus({ preventScroll: true });
      setFocusWanted(null);
    }
  });

  return (
    <div
      className="note-list"
      ref={list.scrollRef}
      onScroll={(event) => {
        if (event.currentTarget.scrollTop > 0) scrolled.current = true;
      }}
      onKeyDown={onKeyDown}
      onFocus={(event) => {
        const rel = (event.target as HTMLElement).closest<HTMLElement>('.note-card')?.dataset.rel;
        if (rel) setFocusRel(rel);
      }}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocusRel(null);
      }}
    >
      <div className="note-track" style={{ height: list.total + (beyond ? beyondHeight(beyond) : 0) }}>
        {list.indices.map((index) => {
          const note = shown[index];
          return (
            <Row
              key={note.rel}
              index={index}
              top={list.offsets[index]}
              observe={list.observe}
              settled={scrolled.current}
              note={note}
              on={!selecting && note.rel === currentRel}
              picked={selected.has(note.rel)}
              selecting={selecting}
              handlers={handlers}
            />
          );
        })}
      </div>
    </div>
  );
}

interface RowProps extends NoteCardProps {
  index: number;
  top: number;
  observe: (element: HTMLElement) => () => void;
  /** The list had been scrolled when this row first appeared (read once, when it mounts). */
  settled: boolean;
}

// Memoised like its card: typing in one note redraws that note's row alone.
const Row = memo(function Row({ index, top, observe, settled, ...card }: RowProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [still] = useState(settled);
  useLayoutEffect(() => observe(ref.current!), [observe]);
  return (
    <div
      ref={ref}
      className={still ? 'card-row still' : 'card-row'}
      data-key={card.note.rel}
      data-index={index}
      // --i staggers the cards' entrance; beyond twelve they all wait the same.
      style={{ transform: `translateY(${top}px)`, ['--i' as string]: Math.min(index, 12) }}
    >
      <NoteCard {...card} />
    </div>
  );
}, sameRow);

function sameRow(a: RowProps, b: RowProps): boolean {
  return a.index === b.index && a.top === b.top && a.observe === b.observe && sameCard(a, b);
}
