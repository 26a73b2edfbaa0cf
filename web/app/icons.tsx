// The icon set: stroke drawings in a 24×24 view box, 18 px by default, stroke 1.8
// with round caps and joins, in the current text colour, hidden from assistive technology.
import { memo, type ComponentType, type SVGProps } from 'react';
import {
  Archive, Bold, BookOpen, Check, ChevronRight, Clock, Code, Command, Eye, Folder, FolderInput, Hash, Heading,
  History, Italic, Keyboard, LayoutTemplate, Link, List, ListOrdered, Moon, Palette, PenLine, Pencil, Pin, Plus,
  Puzzle, Quote, RefreshCw, RotateCcw, Search, Settings, Share2, SlidersHorizontal, SquareCheck, StickyNote,
  Strikethrough, Sun, Table, Trash2, X,
} from 'lucide-react';

type Drawing = ComponentType<SVGProps<SVGSVGElement> & { size?: number | string; strokeWidth?: number | string }>;

const drawings = {
  notes: StickyNote, pin: Pin, clock: Clock, code: Code, template: LayoutTemplate, sun: Sun, moon: Moon,
  trash: Trash2, folder: Folder, plus: Plus, search: Search, link: Link, check: Check, list: List,
  restore: RotateCcw, book: BookOpen, hash: Hash, heading: Heading, bold: Bold, italic: Italic,
  strike: Strikethrough, quote: Quote, ordered: ListOrdered, table: Table, chevron: ChevronRight, gear: Settings,
  sliders: SlidersHorizontal, palette: Palette, pen: PenLine, eye: Eye, keyboard: Keyboard, puzzle: Puzzle,
  archive: Archive, share: Share2, sync: RefreshCw, history: History, select: SquareCheck, move: FolderInput,
  edit: Pencil, close: X, command: Command,
} satisfies Record<string, Drawing>;

export type IconName = keyof typeof drawings;
export const iconNames = Object.keys(drawings) as IconName[];

// Memoised: its props are plain values, and a parent that redraws on every
// keystroke (the list's heading, a card) need not rebuild its drawings.
export const Icon = memo(function Icon({ name, size = 18, className }: { name: IconName; size?: number; className?: string }) {
  const Drawing: Drawing = drawings[name];
  return (
    <Drawing
      size={size}
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      className={className ? `icon ${className}` : 'icon'}
    />
  );
});
