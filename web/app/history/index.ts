// Note history: the line diff, the dialog and its part of the controller.
export { lineDiff, compactDiff, diffCounts, MAX_TABLE_CELLS, type DiffEntry, type LineEntry, type LineKind } from './diff';
export { compareVersion, versionDate, gapText, type Comparison } from './compare';
export { historySlice, RESTORED_TEXT, type HistoryState, type HistoryActions, type HistoryView, type HistoryPane } from './slice';
export { HistoryDialog } from './HistoryDialog';
