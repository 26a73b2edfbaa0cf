// The notebook picker and the one-line prompt, drawn over the window while open.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { displayName, hasArabic } from '../../model';
import { useApp } from '../context';
import { Icon } from '../icons';
import { notebookChoices } from '../select';
import { closePicker, closePrompt, matchNotebooks, moveHighlight, useListDialogs, type PickerRequest, type PromptRequest } from './dialogs';

/** The dimmed layer behind a dialog; a press on it, outside the dialog, closes. */
function Overlay({ onClose, children }: { onClose: () => void; children: ReactNode }) {
  // Focus goes back where it was once the dialog is gone.
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    return () => {
      if (before?.isConnected) before.focus({ preventScroll: true });
    };
  }, []);
  return (
    <div
      className="overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      {children}
    </div>
  );
}

export function NotebookPicker() {
  const picker = useListDialogs((d) => d.picker);
  return picker ? <Picker key={picker.title + '\0' + picker.current} request={picker} /> : null;
}

function Picker({ request }: { request: PickerRequest }) {
  const folders = useApp((s) => s.folders);
  const [query, setQuery] = useState('');
  const [at, setAt] = useState(0);
  const matches = matchNotebooks(notebookChoices(folders), query);
  const list = useRef<HTMLDivElement>(null);

  useEffect(() => {
    list.current?.querySelector('.palette-item.on')?.scrollIntoView({ block: 'nearest' });
  }, [at]);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      setAt((i) => moveHighlight(i, event.key, matches.length));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (matches[at] !== undefined) request.pick(matches[at]);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      closePicker();
    }
  };

  return (
    <Overlay onClose={closePicker}>
      <div className="palette picker" role="dialog" aria-modal="true" aria-label={request.title}>
        <div className="palette-field">
          <Icon name="book" size={17} />
          <input
            autoFocus
            value={query}
            placeholder={request.title}
            aria-label={request.title}
            spellCheck={false}
            onChange={(event) => {
              setQuery(event.target.value);
              setAt(0);
            }}
            onKeyDown={onKeyDown}
          />
        </div>
        <div className="palette-list" role="listbox" aria-label="Notebooks" ref={list}>
          {matches.length === 0 ? (
            <div className="palette-empty">No notebook matches</div>
          ) : (
            matches.map((rel, i) => {
              const depth = rel.split('/').length - 1;
              const note = rel === request.current ? 'current' : depth > 0 ? rel : '';
              const name = displayName(rel);
              return (
                <button
                  key={rel}
                  type="button"
                  role="option"
                  aria-selected={i === at}
                  tabIndex={-1}
                  className={i === at ? 'palette-item on' : 'palette-item'}
                  style={{ paddingInlineStart: 12 + 18 * depth }}
                  onMouseMove={() => i !== at && setAt(i)}
                  onClick={() => request.pick(rel)}
                >
                  <Icon name="book" size={15} />
                  <span className={hasArabic(name) ? 'palette-label ar' : 'palette-label'}>{name}</span>
                  {note && <span className="palette-note mono">{note}</span>}
                </button>
              );
            })
          )}
        </div>
      </div>
    </Overlay>
  );
}

export function PromptDialog() {
  const prompt = useListDialogs((d) => d.prompt);
  return prompt ? <Prompt key={prompt.title} request={prompt} /> : null;
}

function Prompt({ request }: { request: PromptRequest }) {
  const [text, setText] = useState(request.initial);
  const field = useRef<HTMLInputElement>(null);
  const ready = text.trim() !== '';

  useEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);

  const submit = () => {
    if (ready) request.submit(text.trim());
  };

  return (
    <Overlay onClose={closePrompt}>
      <div className="palette prompt" role="dialog" aria-modal="true" aria-label={request.title}>
        <div className="prompt-title">{request.title}</div>
        <input
          ref={field}
          className="prompt-input"
          value={text}
          placeholder={request.placeholder}
          aria-label={request.title}
          spellCheck={false}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              submit();
            } else if (event.key === 'Escape') {
              event.preventDefault();
              event.stopPropagation();
              closePrompt();
            }
          }}
        />
        <div className="prompt-row">
          <button type="button" className="btn" onClick={closePrompt}>
            Cancel
          </button>
          <button type="button" className="btn primary" disabled={!ready} onClick={submit}>
            {request.action}
          </button>
        </div>
      </div>
    </Overlay>
  );
}
