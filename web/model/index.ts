// Note file format and the small pure helpers shared by the front end for notes.
export {
  parseNote,
  parseListed,
  listedFields,
  bodyHasText,
  knownExcerpt,
  listedFileTime,
  serializeNote,
  quoteValue,
  type Note,
  type NoteFields,
  type NoteSource,
} from './note';
export { localTimestamp, todayStamp, timestampFromMs, relativeTime, relativeTimeFromMs, prepareDates } from './time';
export { slugify, excerpt, hasArabic, listExcerpt, openingExcerpt } from './text';
export { fileStem, notebookOf, displayName, isTrashed } from './paths';
export { STATUSES, STATUS_LABELS, STATUS_COLORS, isStatus, statusLabel, nextStatus, type Status } from './status';
export { StatusIcon } from './StatusIcon';
