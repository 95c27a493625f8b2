// A number field bound to a stored value. While the user types, the field keeps the text
// as typed (an emptied field, "0." on the way to "0.5"), and every change is applied at
// once through `onValue`; once the field loses focus it shows the stored value again.
import { useState, type InputHTMLAttributes } from 'react';

interface NumberFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type'> {
  value: number;
  onValue(text: string): void;
}

export function NumberField({ value, onValue, onFocus, onBlur, ...rest }: NumberFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      {...rest}
      type="number"
      value={draft ?? String(value)}
      onFocus={(event) => {
        setDraft(event.target.value);
        onFocus?.(event);
      }}
      onBlur={(event) => {
        setDraft(null);
        onBlur?.(event);
      }}
      onChange={(event) => {
        setDraft(event.target.value);
        onValue(event.target.value);
      }}
    />
  );
}
