import { useId, useState } from "react";
import type { PasswordContext } from "./passwordPolicy";
import { newPasswordView } from "./newPasswordModel";

export interface NewPasswordFieldProps {
  value: string;
  onChange: (value: string) => void;
  context: PasswordContext;
  label?: string;
  serverReason?: string | null;
  autoFocus?: boolean;
  onEnter?: () => void;
}

/** The new-password input with its live strength meter, reason line and rule lines. */
export function NewPasswordField({
  value,
  onChange,
  context,
  label = "NEW PASSWORD",
  serverReason = null,
  autoFocus,
  onEnter,
}: NewPasswordFieldProps) {
  const id = useId();
  const [shown, setShown] = useState(false);
  const view = newPasswordView(value, context, serverReason);
  return (
    <div className="zuvo-new-password">
      <label htmlFor={id} className="zuvo-field-label">
        {label}
      </label>
      <div className="zuvo-field-row">
        <input
          id={id}
          type={shown ? "text" : "password"}
          value={value}
          placeholder={view.placeholder}
          autoComplete="new-password"
          autoFocus={autoFocus}
          onChange={(e) => onChange(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") onEnter?.();
          }}
        />
        <button type="button" className="zuvo-chip" onClick={() => setShown((s) => !s)}>
          {shown ? "Hide password" : "Show password"}
        </button>
      </div>
      <div className="zuvo-pw-meter" aria-hidden={view.meterHidden || undefined}>
        {view.segments.map((lit, i) => (
          <span
            key={i}
            className={`zuvo-pw-seg${lit && view.tone ? ` ${view.tone}` : ""}`}
            data-lit={lit}
          />
        ))}
        <span className="zuvo-pw-label">{view.meterLabel}</span>
      </div>
      <p role="alert" className="zuvo-pw-reason">
        {view.reasonText ?? ""}
      </p>
      <ul className="zuvo-pw-rules">
        {view.rules.map((r) => (
          <li key={r.text} className={`zuvo-pw-rule ${r.state}`}>
            <span className="ms" aria-hidden="true">
              {r.icon}
            </span>
            {r.text}
          </li>
        ))}
      </ul>
    </div>
  );
}
