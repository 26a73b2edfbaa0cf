// The open note's header: title, status, notebook and tags.
import type { KeyboardEvent } from 'react';
import { displayName, hasArabic, nextStatus, statusLabel, StatusIcon } from '../../model';
import { useApp } from '../context';
import { Icon } from '../icons';
import { openNoteReading, shownNoteOf, tagsWithDraft } from './header';
import { useInert } from './inert';

// Drawn from the note's head as soon as the note is open; acted on once the note is read whole.
export function NoteHeader({ trashed }: { trashed: boolean }) {
  const reading = useApp(openNoteReading);
  const head = useInert<HTMLDivElement>(reading);
  return (
    <div className="doc-head" ref={head}>
      <TitleField trashed={trashed} reading={reading} />
      <div className="meta-row">
        <StatusButton trashed={trashed} />
        <NotebookName />
        <Tags trashed={trashed} reading={reading} />
      </div>
    </div>
  );
}

function TitleField({ trashed, reading }: { trashed: boolean; reading: boolean }) {
  const title = useApp((s) => shownNoteOf(s)?.title ?? '');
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
      readOnly={trashed || reading}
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
  const status = useApp((s) => shownNoteOf(s)?.status ?? 'active');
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
  const notebook = useApp((s) => shownNoteOf(s)?.notebook ?? '');
  const name = displayName(notebook);
  return (
    <span className={hasArabic(name) ? 'notebook ar' : 'notebook'} title={notebook || undefined}>
      <Icon name="folder" size={14} />
      {name}
    </span>
  );
}

function Tags({ trashed, reading }: { trashed: boolean; reading: boolean }) {
  const tags = useApp((s) => shownNoteOf(s)?.tags);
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
          readOnly={reading}
          onChange={(event) => setTagDraft(event.target.value)}
          onKeyDown={onKeyDown}
        />
      )}
    </>
  );
}
