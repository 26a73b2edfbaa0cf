// The open note's header: title, status, notebook and tags.
import type { KeyboardEvent } from 'react';
import { displayName, hasArabic, nextStatus, statusLabel, StatusIcon } from '../../model';
import { useApp } from '../context';
import { Icon } from '../icons';
import { openNoteOf, tagsWithDraft } from './header';

export function NoteHeader({ trashed }: { trashed: boolean }) {
  return (
    <div className="doc-head">
      <TitleField trashed={trashed} />
      <div className="meta-row">
        <StatusButton trashed={trashed} />
        <NotebookName />
        <Tags trashed={trashed} />
      </div>
    </div>
  );
}

function TitleField({ trashed }: { trashed: boolean }) {
  const title = useApp((s) => openNoteOf(s)?.title ?? '');
  const editCurrent = useApp((s) => s.editCurrent);
  const focusEditor = useApp((s) => s.focusEditor);
  return (
    <input
      className={hasArabic(title) ? 'title-input ar' : 'title-input'}
      aria-label="Title"
      data-testid="title"
      dir="auto"
      spellCheck={false}
      placeholder="Untitled"
      value={title}
      readOnly={trashed}
      onChange={(event) => editCurrent({ title: event.target.value })}
      onKeyDown={(event) => {
        if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
        event.preventDefault();
        focusEditor();
      }}
    />
  );
}

function StatusButton({ trashed }: { trashed: boolean }) {
  const status = useApp((s) => openNoteOf(s)?.status ?? 'active');
  const editCurrent = useApp((s) => s.editCurrent);
  return (
    <button type="button" className="status" title="Change status" disabled={trashed} onClick={() => editCurrent({ status: nextStatus(status) })}>
      {/* Keyed by the status so the element is new and its pop plays again. */}
      <span className="pop" key={status}>
        <StatusIcon status={status} size={14} />
      </span>
      {statusLabel(status)}
    </button>
  );
}

function NotebookName() {
  const notebook = useApp((s) => openNoteOf(s)?.notebook ?? '');
  const name = displayName(notebook);
  return (
    <span className={hasArabic(name) ? 'notebook ar' : 'notebook'} title={notebook || undefined}>
      <Icon name="folder" size={14} />
      {name}
    </span>
  );
}

function Tags({ trashed }: { trashed: boolean }) {
  const tags = useApp((s) => openNoteOf(s)?.tags);
  const draft = useApp((s) => s.tagDraft);
  const setTagDraft = useApp((s) => s.setTagDraft);
  const editCurrent = useApp((s) => s.editCurrent);

  const commit = () => {
    const next = tagsWithDraft(tags ?? [], draft);
    if (next) editCurrent({ tags: next });
    setTagDraft('');
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing) return;
    if (event.key === 'Enter' || event.key === ',') {
      event.preventDefault();
      commit();
    }
  };

  return (
    <>
      {(tags ?? []).map((tag, i) => (
        // A hand-edited file may repeat a tag: the position keeps the keys apart.
        <span key={`${i}:${tag}`} className="tag mono" dir="auto">
          #{tag}
          {!trashed && (
            <button type="button" aria-label={`Remove tag ${tag}`} onClick={() => editCurrent({ tags: (tags ?? []).filter((t) => t !== tag) })}>
              ×
            </button>
          )}
        </span>
      ))}
      {!trashed && (
        <input
          className="tag-input mono"
          placeholder="+ tag"
          aria-label="Add tag"
          dir="auto"
          spellCheck={false}
          value={draft}
          onChange={(event) => setTagDraft(event.target.value)}
          onKeyDown={onKeyDown}
        />
      )}
    </>
  );
}
