// The inline field in which a notebook is named, for a new one or a rename.
import { useEffect, useRef } from 'react';

export interface NameFieldProps {
  depth: number;
  initial: string;
  onSubmit: (text: string) => void;
  onCancel: () => void;
}

export function NameField({ depth, initial, onSubmit, onCancel }: NameFieldProps) {
  const field = useRef<HTMLInputElement>(null);
  // Enter or Escape ends the field, and its removal may blur it once more: act once.
  const done = useRef(false);

  useEffect(() => {
    field.current?.focus();
  }, []);

  const finish = (submit: boolean) => {
    if (done.current) return;
    done.current = true;
    if (submit) onSubmit(field.current?.value ?? '');
    else onCancel();
  };

  return (
    <input
      ref={field}
      className="side-input"
      defaultValue={initial}
      placeholder="Notebook name"
      aria-label="Notebook name"
      dir="auto"
      spellCheck={false}
      style={{ marginInlineStart: depth * 16 }}
      onFocus={(event) => event.currentTarget.select()}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          finish(true);
        } else if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          finish(false);
        }
      }}
      onBlur={(event) => {
        const text = event.currentTarget.value.trim();
        finish(text !== '' && text !== initial);
      }}
    />
  );
}
