// The dialog's shared controls: row, switch, pill group, stepper, slider, note.
import { useId, useState, type ReactNode } from 'react';
import { stepValue, type StepRange } from './model';

export function Row({ title, hint, children }: { title: string; hint?: ReactNode; children?: ReactNode }) {
  return (
    <div className="set-row">
      <div className="set-text">
        <div className="set-title">{title}</div>
        {hint !== undefined && hint !== null && hint !== '' && <div className="set-hint">{hint}</div>}
      </div>
      <div className="set-ctl">{children}</div>
    </div>
  );
}

export function Switch({ label, checked, onChange }: { label: string; checked: boolean; onChange(value: boolean): void }) {
  return (
    <button type="button" role="switch" className={checked ? 'switch on' : 'switch'} aria-checked={checked} aria-label={label} onClick={() => onChange(!checked)}>
      <span className="knob" />
    </button>
  );
}

/** A row whose control is a switch labelled with the row's title. */
export function SwitchRow({ title, hint, checked, onChange }: { title: string; hint?: ReactNode; checked: boolean; onChange(value: boolean): void }) {
  return (
    <Row title={title} hint={hint}>
      <Switch label={title} checked={checked} onChange={onChange} />
    </Row>
  );
}

export function PillGroup<T extends string>({
  label,
  choices,
  value,
  onChange,
}: {
  label: string;
  choices: readonly (readonly [value: T, text: string])[];
  value: string;
  onChange(value: T): void;
}) {
  return (
    <div className="pill-group set-pills" role="group" aria-label={label}>
      {choices.map(([choice, text]) => (
        <button key={choice} type="button" className={choice === value ? 'on' : undefined} aria-pressed={choice === value} onClick={() => onChange(choice)}>
          {text}
        </button>
      ))}
    </div>
  );
}

export function Stepper({ label, value, unit, range, onChange }: { label: string; value: number; unit: string; range: StepRange; onChange(value: number): void }) {
  return (
    <div className="stepper" role="group" aria-label={label}>
      <button type="button" aria-label="Less" onClick={() => onChange(stepValue(value, -1, range))}>
        {'\u2212'}
      </button>
      <span className="step-value mono">
        {String(value)}
        {unit}
      </span>
      <button type="button" aria-label="More" onClick={() => onChange(stepValue(value, 1, range))}>
        +
      </button>
    </div>
  );
}

export function Slider({ label, value, min, max, step, unit, onChange }: { label: string; value: number; min: number; max: number; step: number; unit: string; onChange(value: number): void }) {
  const id = useId();
  return (
    <div className="slider">
      <input id={id} type="range" min={min} max={max} step={step} value={value} aria-label={label} onChange={(event) => onChange(Number(event.currentTarget.value))} />
      <output htmlFor={id} className="slider-value mono">
        {value}
        {unit}
      </output>
    </div>
  );
}

export function Note({ children }: { children: ReactNode }) {
  return <p className="set-note">{children}</p>;
}

/**
 * A text field whose value is stored without surrounding white space. The
 * field keeps showing what was typed, so a space typed inside the text (a
 * folder path may hold one) survives until the next character arrives; a
 * stored value changed elsewhere replaces it.
 */
export function TrimmedField({ label, value: stored, onChange, className, placeholder }: { label: string; value: string; onChange(value: string): void; className: string; placeholder?: string }) {
  // The record is not checked when read: a hand-edited non-text value shows as text.
  const value = typeof stored === 'string' ? stored : String(stored ?? '');
  const [draft, setDraft] = useState(value);
  const shown = draft.trim() === value ? draft : value;
  return (
    <input
      type="text"
      className={className}
      aria-label={label}
      placeholder={placeholder}
      spellCheck={false}
      autoComplete="off"
      value={shown}
      onChange={(event) => {
        const text = event.currentTarget.value;
        setDraft(text);
        if (text.trim() !== value) onChange(text.trim());
      }}
    />
  );
}
