// A number field for one boundary in source seconds. Typing changes only the field; the
// time applies when it is committed with Enter or by leaving the field, so the values
// passed through on the way ("3" on the way to "31") never reach the version. Each typed
// value is reported as a draft (`onDraft`), and null once the field is committed or gone.
import { useEffect, useRef, useState, type FocusEvent, type KeyboardEvent } from 'react';
import { fieldSeconds } from './edits';

/** Seconds as the field shows them: to the millisecond, without trailing zeros. */
function shown(seconds: number): string {
  return String(Math.round(seconds * 1000) / 1000);
}

export interface TimingFieldProps {
  label: string;
  seconds: number;
  onCommit: (seconds: number) => void;
  /** The seconds typed and not committed yet; null when there are none any more. */
  onDraft?: (seconds: number | null) => void;
}

export function TimingField({ label, seconds, onCommit, onDraft }: TimingFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const drafting = useRef(onDraft);
  drafting.current = onDraft;
  useEffect(() => () => drafting.current?.(null), []);
  const commit = (input: HTMLInputElement) => {
    if (draft === null) return;
    setDraft(null);
    // A number field reads as empty while it holds text that is no number; that is not 0.
    if (!input.validity.badInput) onCommit(fieldSeconds(draft));
    onDraft?.(null);
  };
  return (
    <label className="timing-field">
      {label}
      <input
        type="number"
        min={0}
        step={0.001}
        value={draft ?? shown(seconds)}
        onChange={(event) => {
          setDraft(event.target.value);
          onDraft?.(event.target.validity.badInput ? null : fieldSeconds(event.target.value));
        }}
        onKeyDown={(event: KeyboardEvent<HTMLInputElement>) => {
          if (event.key === 'Enter') commit(event.currentTarget);
        }}
        onBlur={(event: FocusEvent<HTMLInputElement>) => commit(event.currentTarget)}
      />
    </label>
  );
}
