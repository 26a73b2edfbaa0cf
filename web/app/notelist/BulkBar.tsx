// The bar of actions on the selected notes, shown in selection mode.
import type { Note } from '../../model';
import { useApp, useController } from '../context';
import { Icon, type IconName } from '../icons';
import { openContextMenu } from '../menu';
import { moveSelected, pinSelected, runOnSelected, statusEntries, tagSelected } from './actions';
import { selectedInOrder, stopSelecting } from './selection';

function Act({ icon, label, title, danger, disabled, onClick }: { icon: IconName; label: string; title?: string; danger?: boolean; disabled: boolean; onClick: (button: HTMLButtonElement) => void }) {
  return (
    <button
      type="button"
      className={danger ? 'icon-act danger' : 'icon-act'}
      aria-label={label}
      title={title ?? label}
      disabled={disabled}
      onClick={(event) => onClick(event.currentTarget)}
    >
      <Icon name={icon} size={17} />
    </button>
  );
}

export function BulkBar({ shown, inTrash }: { shown: readonly Note[]; inTrash: boolean }) {
  const controller = useController();
  const selected = useApp((s) => s.selected);
  const rels = selectedInOrder(shown, selected);
  const none = rels.length === 0;

  return (
    <div className="bulk-bar" role="toolbar" aria-label="Selected notes">
      <span className="bulk-count">{none ? 'Select notes' : `${rels.length} selected`}</span>
      <span className="bulk-acts">
        {inTrash ? (
          <>
            <button type="button" className="btn" disabled={none} onClick={() => runOnSelected(controller, 'restoreNotes', rels)}>
              Restore
            </button>
            <button type="button" className="btn danger-btn" disabled={none} onClick={() => runOnSelected(controller, 'deleteNotesForever', rels)}>
              Delete forever
            </button>
          </>
        ) : (
          <>
            <Act icon="move" label="Move to notebook" disabled={none} onClick={() => moveSelected(controller, rels)} />
            <Act
              icon="check"
              label="Change status"
              disabled={none}
              onClick={(button) => {
                // The menu opens above the bar, which sits at the foot of the column.
                const box = button.getBoundingClientRect();
                openContextMenu(box.left, box.top - 150, statusEntries(controller, rels));
              }}
            />
            <Act icon="hash" label="Add tag" disabled={none} onClick={() => tagSelected(controller, rels)} />
            <Act icon="pin" label="Pin or unpin" title="Pin / unpin" disabled={none} onClick={() => pinSelected(controller, rels)} />
            <Act icon="trash" label="Move to Trash" danger disabled={none} onClick={() => runOnSelected(controller, 'trashNotes', rels)} />
          </>
        )}
      </span>
      <button type="button" className="btn" onClick={() => stopSelecting(controller)}>
        Done
      </button>
    </div>
  );
}
