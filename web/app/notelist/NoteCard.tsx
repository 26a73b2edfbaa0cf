// One note in the list. Memoised on what it shows, so an edit of one note, or
// a re-read of the library that changed nothing, redraws no other card.
import { memo, useEffect, type DragEvent, type MouseEvent } from 'react';
import { displayName, hasArabic, isTrashed, knownExcerpt, listExcerpt, relativeTime, StatusIcon, type Note } from '../../model';
import { lateExcerptKey } from '../bodies';
import { useApp } from '../context';
import { Icon } from '../icons';

export interface CardHandlers {
  click(event: MouseEvent<HTMLButtonElement>, rel: string): void;
  menu(event: MouseEvent<HTMLButtonElement>, rel: string): void;
  drag(event: DragEvent<HTMLButtonElement>, rel: string): void;
}

export interface NoteCardProps {
  note: Note;
  /** The open note, outside selection mode. */
  on: boolean;
  picked: boolean;
  selecting: boolean;
  handlers: CardHandlers;
}

const arClass = (text: string) => (hasArabic(text) ? ' ar' : '');

// A card is drawn afresh each time it scrolls into view; its excerpt (a pass
// of several patterns over the whole body) and its age text are kept per note.
// Null while the note is known by its head only and that does not settle it.
const excerpts = new WeakMap<Note, string | null>();
// The excerpts last made, by rel: an edit of the title, status or tags makes a
// new record with the same body, whose card then needs no new pass.
const RECENT_MAX = 64;
const recent = new Map<string, { body: string; partial: boolean; text: string | null }>();
function cardExcerpt(note: Note): string | null {
  let text = excerpts.get(note);
  if (text === undefined) {
    // A note the listing knows by its fields alone comes with its excerpt.
    const known = knownExcerpt(note);
    if (known !== undefined) {
      excerpts.set(note, known);
      return known;
    }
    const body = note.body;
    const partial = note.partial === true;
    const last = recent.get(note.rel);
    text = last !== undefined && last.body === body && last.partial === partial ? last.text : listExcerpt(note);
    excerpts.set(note, text);
    recent.delete(note.rel);
    if (recent.size >= RECENT_MAX) recent.delete(recent.keys().next().value!);
    recent.set(note.rel, { body, partial, text });
  }
  return text;
}

const AGE_TTL_MS = 15_000;
const ages = new Map<string, { text: string; until: number }>();
function ageText(updated: string): string {
  const now = Date.now();
  const known = ages.get(updated);
  if (known && known.until > now) return known.text;
  if (ages.size > 5000) ages.clear();
  const text = relativeTime(updated);
  ages.set(updated, { text, until: now + AGE_TTL_MS });
  return text;
}

function NoteCardView({ note, on, picked, selecting, handlers }: NoteCardProps) {
  const known = cardExcerpt(note);
  // An excerpt the head does not settle comes once the whole note has been read.
  const late = useApp((s) => (known === null ? s.lateExcerpts.get(lateExcerptKey(note)) : undefined));
  const askExcerpt = useApp((s) => s.askExcerpt);
  useEffect(() => {
    if (known === null && late === undefined) askExcerpt(note);
  }, [known, late, note, askExcerpt]);
  const text = known ?? late ?? '';
  const draggable = !isTrashed(note);
  let className = 'note-card';
  if (on) className += ' on';
  if (picked) className += ' picked';
  if (selecting) className += ' selecting';
  return (
    <button
      type="button"
      className={className}
      data-rel={note.rel}
      aria-pressed={selecting ? picked : undefined}
      draggable={draggable}
      onMouseDown={(event) => {
        // Shift-click picks a range; it must not also select the page's text.
        if (event.shiftKey) {
          event.preventDefault();
          event.currentTarget.focus({ preventScroll: true });
        }
      }}
      onClick={(event) => handlers.click(event, note.rel)}
      onContextMenu={(event) => handlers.menu(event, note.rel)}
      onDragStart={draggable ? (event) => handlers.drag(event, note.rel) : (event) => event.preventDefault()}
    >
      <span className="card-top">
        {selecting && (
          <span className={picked ? 'card-check on' : 'card-check'} aria-hidden="true">
            <Icon name="check" size={11} />
          </span>
        )}
        <StatusIcon status={note.status} size={14} />
        <span className={'card-title' + arClass(note.title)} dir="auto">
          {note.title}
        </span>
        {note.pinned && <Icon name="pin" size={12} className="card-pin" />}
        <span className="card-time">{ageText(note.updated)}</span>
      </span>
      {text && (
        <span className={'card-excerpt' + arClass(text)} dir="auto">
          {text}
        </span>
      )}
      <span className="card-meta">
        <span className={'card-book' + arClass(note.notebook)}>{displayName(note.notebook)}</span>
        {note.tags.slice(0, 3).map((tag) => (
          <span key={tag} className={'card-tag' + arClass(tag)}>
            #{tag}
          </span>
        ))}
      </span>
    </button>
  );
}

function sameTags(a: readonly string[], b: readonly string[]): boolean {
  if (a === b) return true;
  const n = Math.min(3, Math.max(a.length, b.length));
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** Same card on screen: a re-read record with the same text needs no redraw. */
export function sameCard(a: NoteCardProps, b: NoteCardProps): boolean {
  if (a.on !== b.on || a.picked !== b.picked || a.selecting !== b.selecting || a.handlers !== b.handlers) return false;
  const x = a.note;
  const y = b.note;
  return (
    x === y ||
    (x.rel === y.rel &&
      x.title === y.title &&
      x.status === y.status &&
      x.pinned === y.pinned &&
      x.updated === y.updated &&
      x.notebook === y.notebook &&
      sameTags(x.tags, y.tags) &&
      x.body === y.body &&
      x.partial === y.partial &&
      (!x.partial || x.modifiedMs === y.modifiedMs))
  );
}

export const NoteCard = memo(NoteCardView, sameCard);
