// The sections made only of rows: General, Editing, Preview, Keybindings and Features.
import { Icon } from '../../app/icons';
import logoUrl from '../../app/workspace/tavlo-logo.svg';
import { PillGroup, Row, Stepper, SwitchRow } from './Controls';
import { KEYBINDINGS } from './model';
import type { SettingsDialogProps } from './props';

type Props = Pick<SettingsDialogProps, 'settings' | 'onChange'>;

export const APP_NAME_VERSION = 'TAVLO 0.1.0';
const NO_ROOT_YET = 'Documents\\TAVLO';

export function GeneralSection({ settings, onChange, rootPath, onOpenFolder, onImport }: Props & Pick<SettingsDialogProps, 'rootPath' | 'onOpenFolder' | 'onImport'>) {
  return (
    <>
      <Row title="Notes folder" hint={rootPath || NO_ROOT_YET}>
        <button type="button" className="btn" onClick={onOpenFolder}>
          <Icon name="folder" size={14} /> Open
        </button>
      </Row>
      <ImportRow title="Import notes" hint="Add .md or .html files to the current notebook." onImport={onImport} />
      <SwitchRow
        title="Animations"
        hint="Launch animation and motion inside the app. Off when Windows asks for reduced motion."
        checked={settings.animations}
        onChange={(animations) => onChange({ animations })}
      />
      <SwitchRow title="Open today's dev log on start" checked={settings.devLogOnStart} onChange={(devLogOnStart) => onChange({ devLogOnStart })} />
      <SwitchRow title="Ask before deleting forever" hint="Only for notes already in Trash." checked={settings.confirmDelete} onChange={(confirmDelete) => onChange({ confirmDelete })} />
      <Row title="Version">
        <span className="set-version mono">
          <img src={logoUrl} alt="" width={16} height={16} draggable={false} />
          {APP_NAME_VERSION}
        </span>
      </Row>
    </>
  );
}

function ImportRow({ title, hint, onImport }: { title: string; hint: string; onImport(): void }) {
  return (
    <Row title={title} hint={hint}>
      <button type="button" className="btn" onClick={onImport}>
        Import…
      </button>
    </Row>
  );
}

export function EditingSection({ settings, onChange }: Props) {
  return (
    <>
      <Row title="Font size">
        <Stepper label="Font size" value={settings.editorFontSize} unit="px" range={{ min: 11, max: 22, step: 1 }} onChange={(editorFontSize) => onChange({ editorFontSize })} />
      </Row>
      <SwitchRow title="Line numbers" checked={settings.lineNumbers} onChange={(lineNumbers) => onChange({ lineNumbers })} />
      <SwitchRow title="Wrap long lines" checked={settings.lineWrap} onChange={(lineWrap) => onChange({ lineWrap })} />
      <SwitchRow
        title="Insert menu"
        hint={'Type "/" at the start of a line for headings, lists, code, callouts and snippets.'}
        checked={settings.slashMenu}
        onChange={(slashMenu) => onChange({ slashMenu })}
      />
    </>
  );
}

const WIDTHS = [
  ['normal', 'Normal'],
  ['wide', 'Wide'],
  ['full', 'Full'],
] as const;

export function PreviewSection({ settings, onChange }: Props) {
  return (
    <>
      <Row title="Font size">
        <Stepper label="Font size" value={settings.previewFontSize} unit="px" range={{ min: 12, max: 22, step: 0.5 }} onChange={(previewFontSize) => onChange({ previewFontSize })} />
      </Row>
      <SwitchRow title="Line numbers in code blocks" checked={settings.codeLineNumbers} onChange={(codeLineNumbers) => onChange({ codeLineNumbers })} />
      <Row title="Text width">
        <PillGroup label="Text width" choices={WIDTHS} value={settings.previewWidth} onChange={(previewWidth) => onChange({ previewWidth })} />
      </Row>
    </>
  );
}

export function KeysSection() {
  return (
    <div className="set-keys">
      {KEYBINDINGS.map(([action, keys]) => (
        <div key={action + keys} className="set-row key-row">
          <span className="key-action">{action}</span>
          <span className="key-caps">
            {keys.split(' / ').map((combo, i) => (
              <span key={i} className="key-combo">
                {i > 0 && <span className="key-or">/</span>}
                {combo.split(' ').map((key, j) => (
                  <kbd key={j} className="mono">
                    {key}
                  </kbd>
                ))}
              </span>
            ))}
          </span>
        </div>
      ))}
    </div>
  );
}

export function FeaturesSection({ settings, onChange, onImport }: Props & Pick<SettingsDialogProps, 'onImport'>) {
  return (
    <>
      <SwitchRow
        title="Mermaid diagrams"
        hint="```mermaid code blocks become flowcharts, sequence and class diagrams."
        checked={settings.mermaid}
        onChange={(mermaid) => onChange({ mermaid })}
      />
      <SwitchRow title="Math" hint="$x^2$ inline and $$...$$ blocks, rendered with KaTeX." checked={settings.math} onChange={(math) => onChange({ math })} />
      <SwitchRow
        title="Emoji shortcodes"
        hint=":rocket: :white_check_mark: :warning: become emoji in the preview."
        checked={settings.emoji}
        onChange={(emoji) => onChange({ emoji })}
      />
      <Row title="Export" hint="HTML, Markdown and PDF from the share button above a note, or Ctrl K.">
        <span className="set-always">Always on</span>
      </Row>
      <ImportRow title="Import" hint="Markdown and HTML files." onImport={onImport} />
    </>
  );
}

