import { useState } from "react";
import { FormField, PasswordVisibilityToggle } from "../../theme/controls/controls";

/** A password the user already has, typed to prove it is them, with the visibility chip. */
export function CurrentPasswordField({
  label,
  value,
  onChange,
  onEnter,
  autoComplete = "current-password",
  ...field
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  onEnter: () => void;
  autoComplete?: string;
  placeholder?: string;
  autoFocus?: boolean;
  onCapsLock?: (on: boolean) => void;
}) {
  const [shown, setShown] = useState(false);
  return (
    <FormField
      label={label}
      type={shown ? "text" : "password"}
      value={value}
      onChange={onChange}
      autoComplete={autoComplete}
      onEnter={onEnter}
      {...field}
      trailing={<PasswordVisibilityToggle shown={shown} onToggle={() => setShown((s) => !s)} />}
    />
  );
}
