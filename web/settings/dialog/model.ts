// What the settings dialog shows that is not drawing: its sections, the theme
// cards, the key list, and the few computations behind its controls.
import type { Family } from '../record';

export type SectionId = 'general' | 'themes' | 'editing' | 'preview' | 'keys' | 'features' | 'sync' | 'backup';
export type SectionIcon = 'sliders' | 'palette' | 'pen' | 'eye' | 'keyboard' | 'puzzle' | 'sync' | 'archive';
export type ThemeMode = 'dark' | 'light';

export interface Section {
  id: SectionId;
  label: string;
  icon: SectionIcon;
}

export const SECTIONS: readonly Section[] = [
  { id: 'general', label: 'General', icon: 'sliders' },
  { id: 'themes', label: 'Themes', icon: 'palette' },
  { id: 'editing', label: 'Editing', icon: 'pen' },
  { id: 'preview', label: 'Preview', icon: 'eye' },
  { id: 'keys', label: 'Keybindings', icon: 'keyboard' },
  { id: 'features', label: 'Features', icon: 'puzzle' },
  { id: 'sync', label: 'Sync', icon: 'sync' },
  { id: 'backup', label: 'Backup', icon: 'archive' },
];

/** The section to show first: a known id, else "general". */
export function sectionOf(initial: string | null | undefined): Section {
  return SECTIONS.find((section) => section.id === initial) ?? SECTIONS[0];
}

export interface ThemeCard {
  label: string;
  mode: ThemeMode;
  family: Family;
}

export const THEME_CARDS: readonly ThemeCard[] = [
  { label: 'Dark', mode: 'dark', family: 'solid' },
  { label: 'Light', mode: 'light', family: 'solid' },
  { label: 'Acrylic Dark', mode: 'dark', family: 'acrylic' },
  { label: 'Acrylic Light', mode: 'light', family: 'acrylic' },
];

export const KEYBINDINGS: readonly (readonly [action: string, keys: string])[] = [
  ['Search, jump to a note, run a command', 'Ctrl K'],
  ['Find in note / Replace', 'Ctrl F / Ctrl H'],
  ['Next cell in a table / previous cell', 'Tab / Shift Tab'],
  ['New table row (in a table)', 'Enter'],
  ['Paste an image', 'Ctrl V'],
  ['New note', 'Ctrl N'],
  ['Save now', 'Ctrl S'],
  ['Switch Write / Split / Read', 'Ctrl \\'],
  ["Today's dev log", 'Ctrl Shift D'],
  ['Light / dark', 'Ctrl Shift L'],
  ['Settings', 'Ctrl ,'],
  ['Insert menu (in the editor)', '/'],
  ['Accept a suggestion', 'Enter'],
  ['Next field after inserting', 'Tab'],
  ['Undo / Redo', 'Ctrl Z / Ctrl Y'],
  ['Indent / outdent', 'Tab / Shift Tab'],
  ['Select next match', 'Ctrl D'],
  ['Close a menu or window', 'Esc'],
];

export interface StepRange {
  min: number;
  max: number;
  step: number;
}

/**
 * The stepper's next value: one step down (-1) or up (+1), rounded to one
 * decimal place (so 0.5 steps do not drift) and kept within the range. A stored
 * value that is not a number (the record is not checked when read) steps from
 * the range's edge rather than writing NaN back.
 */
export function stepValue(value: unknown, direction: -1 | 1, { min, max, step }: StepRange): number {
  const from = typeof value === 'number' && Number.isFinite(value) ? value : direction < 0 ? max : min;
  const next = Math.round((from + direction * step) * 10) / 10;
  return Math.min(max, Math.max(min, next));
}

/** The local date-time text of a moment in milliseconds. */
export const localDateTime = (ms: number): string => new Date(ms).toLocaleString();

/** The Last sync row's hint. */
export function lastSyncText(lastSync: number, status: string, message: string): string {
  if (!lastSync) return 'Never';
  return `${localDateTime(lastSync)} · ${message || status}`;
}

/** The Last backup row's hint: what the last press of Back up now says, else when the last backup ran. */
export function lastBackupText(status: string, lastBackup: number): string {
  if (status) return status;
  return lastBackup ? localDateTime(lastBackup) : 'Never';
}

/** Backup names as the host lists them (oldest first), shown newest first. */
export const newestFirst = (names: readonly string[]): string[] => [...names].reverse();

/** Whether a theme card is the chosen look. */
export const isChosen = (card: ThemeCard, mode: string, family: string): boolean => card.mode === mode && card.family === family;

/** What a failure says, whatever was thrown. */
export function failureText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message || reason.name;
  return String(reason);
}
