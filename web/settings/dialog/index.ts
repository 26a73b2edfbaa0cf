// The settings dialog: its component, the props the workspace passes and the
// logic behind its controls.
export { SettingsDialog } from './SettingsDialog';
export type { SettingsDialogProps } from './props';
export { SECTIONS, THEME_CARDS, KEYBINDINGS, sectionOf, stepValue, lastSyncText, lastBackupText, newestFirst, isChosen, type SectionId, type Section, type ThemeCard, type StepRange } from './model';
