// The formatting toolbar above the editor: each button calls the editor handle.
import { Fragment } from 'react';
import { Icon, type IconName } from '../app/icons';
import type { EditorHandle } from './Editor';
import { CODE_BLOCK, TABLE_BLOCK } from './blocks';
import './toolbar.css';

type Button = { label: string; tip: string; icon: IconName; run(editor: EditorHandle): void };

const GROUPS: Button[][] = [
  [
    { label: 'Heading', tip: 'Heading', icon: 'heading', run: (e) => e.linePrefix('## ') },
    { label: 'Bold', tip: 'Bold (Ctrl B)', icon: 'bold', run: (e) => e.wrap('**') },
    { label: 'Italic', tip: 'Italic (Ctrl I)', icon: 'italic', run: (e) => e.wrap('_') },
    { label: 'Strikethrough', tip: 'Strikethrough', icon: 'strike', run: (e) => e.wrap('~~') },
  ],
  [
    { label: 'Bulleted list', tip: 'Bulleted list', icon: 'list', run: (e) => e.linePrefix('- ') },
    { label: 'Numbered list', tip: 'Numbered list', icon: 'ordered', run: (e) => e.linePrefix('1. ') },
    { label: 'Checklist', tip: 'Checklist', icon: 'check', run: (e) => e.linePrefix('- [ ] ') },
    { label: 'Quote', tip: 'Quote', icon: 'quote', run: (e) => e.linePrefix('> ') },
  ],
  [
    { label: 'Link', tip: 'Link', icon: 'link', run: (e) => e.wrap('[', '](https://)', 'link') },
    { label: 'Code block', tip: 'Code block', icon: 'code', run: (e) => e.insertBlock(CODE_BLOCK, 4) },
    { label: 'Table', tip: 'Table', icon: 'table', run: (e) => e.insertBlock(TABLE_BLOCK, 2) },
  ],
];

export function FormattingToolbar({ editor }: { editor: () => EditorHandle | null }) {
  return (
    <div className="toolbar" role="toolbar" aria-label="Formatting">
      {GROUPS.map((group, i) => (
        <Fragment key={i}>
          {i > 0 && <span className="tb-sep" aria-hidden="true" />}
          {group.map((button) => (
            <button
              key={button.label}
              type="button"
              aria-label={button.label}
              title={button.tip}
              // Keep the editor's selection: the press must not take the focus.
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => {
                const handle = editor();
                if (handle) button.run(handle);
              }}
            >
              <Icon name={button.icon} size={16} />
            </button>
          ))}
        </Fragment>
      ))}
      <span className="tb-hint">
        Type <b className="mono">/</b> for more
      </span>
    </div>
  );
}
