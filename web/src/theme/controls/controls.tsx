import { useEffect, useId, useState, type KeyboardEvent, type ReactNode } from "react";
import { openAllowedUrl } from "../../runtime/externalLinks";

const activatesOn = (event: KeyboardEvent, action: () => void) => {
  if (event.key === "Enter" || event.key === " ") {
    event.preventDefault();
    action();
  }
};

export function Icon({ name, className }: { name: string; className?: string }) {
  return (
    <span className={`ms${className ? ` ${className}` : ""}`} aria-hidden="true">
      {name}
    </span>
  );
}

export function Spinner() {
  return <span className="zuvo-auth-spinner" aria-hidden="true" />;
}

export interface FormFieldProps {
  label: string;
  type?: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  autoFocus?: boolean;
  mono?: boolean;
  autoComplete?: string;
  onEnter?: () => void;
  trailing?: ReactNode;
  onCapsLock?: (on: boolean) => void;
}

export function FormField({
  label,
  type = "text",
  value,
  onChange,
  placeholder,
  autoFocus,
  mono,
  autoComplete,
  onEnter,
  trailing,
  onCapsLock,
}: FormFieldProps) {
  const id = useId();
  const reportCaps = (event: KeyboardEvent<HTMLInputElement>) =>
    onCapsLock?.(event.getModifierState?.("CapsLock") === true);
  return (
    <div className="zuvo-auth-field-wrap">
      <label htmlFor={id} className="zuvo-auth-label">
        {label}
      </label>
      <div className="zuvo-auth-field" data-elev="in" data-mono={mono ? "" : undefined}>
        <input
          id={id}
          type={type}
          value={value}
          placeholder={placeholder}
          autoFocus={autoFocus}
          autoComplete={autoComplete}
          spellCheck={false}
          onChange={(e) => onChange(e.target.value)}
          onKeyDown={(e) => {
            reportCaps(e);
            if (e.key === "Enter" && onEnter) {
              e.preventDefault();
              onEnter();
            }
          }}
          onKeyUp={reportCaps}
        />
        {trailing}
      </div>
    </div>
  );
}

export function PasswordVisibilityToggle({
  shown,
  onToggle,
}: {
  shown: boolean;
  onToggle: () => void;
}) {
  const label = shown ? "Hide password" : "Show password";
  return (
    <span
      role="button"
      tabIndex={0}
      className="zuvo-auth-reveal"
      aria-pressed={shown}
      aria-label={label}
      title={label}
      onClick={onToggle}
      onKeyDown={(e) => activatesOn(e, onToggle)}
    >
      <Icon name={shown ? "visibility_off" : "visibility"} />
    </span>
  );
}

export interface PrimaryButtonProps {
  label: string;
  fullWidth?: boolean;
  busyLabel?: string;
  busy?: boolean;
  disabled?: boolean;
  onClick?: () => void;
}

export function PrimaryButton({
  label,
  fullWidth,
  busyLabel = "Working…",
  busy = false,
  disabled = false,
  onClick,
}: PrimaryButtonProps) {
  return (
    <button
      type="submit"
      className={`zuv-btn zuv-btn-l zuv-btn-primary${busy ? " zuvo-auth-btn-busy" : ""}`}
      style={fullWidth ? { width: "100%" } : undefined}
      disabled={busy || disabled}
      onClick={(e) => {
        e.preventDefault();
        onClick?.();
      }}
    >
      {busy ? (
        <>
          <Spinner />
          {busyLabel}
        </>
      ) : (
        label
      )}
    </button>
  );
}

export function SecondaryButton({
  label,
  icon,
  onClick,
  busy = false,
}: {
  label: string;
  icon?: string;
  onClick?: () => void;
  busy?: boolean;
}) {
  return (
    <button
      type="button"
      className="zuv-btn zuv-btn-l zuv-btn-secondary"
      disabled={busy}
      onClick={onClick}
    >
      {busy ? <Spinner /> : icon ? <Icon name={icon} /> : null}
      {label}
    </button>
  );
}

export type StatusTone = "err" | "ok" | "warn" | "info";
const TONE_ICONS: Record<StatusTone, string> = {
  err: "error",
  ok: "check_circle",
  warn: "warning",
  info: "info",
};

export function StatusLine({ tone, text }: { tone: StatusTone; text: string }) {
  // A new text remounts the line so its animation plays again.
  const [round, setRound] = useState(0);
  useEffect(() => setRound((r) => r + 1), [text, tone]);
  if (!text) return null;
  return (
    <div
      key={round}
      role="alert"
      className={`zuvo-auth-status ${tone === "err" ? "zuvo-auth-shake" : "zuvo-auth-fade"}`}
      data-tone={tone}
    >
      <Icon name={TONE_ICONS[tone]} />
      <span>{text}</span>
    </div>
  );
}

export function LinkButton({
  children,
  onClick,
  disabled,
}: {
  children: ReactNode;
  onClick: () => void;
  disabled?: boolean;
}) {
  return (
    <button type="button" className="zuv-link" onClick={onClick} disabled={disabled}>
      {children}
    </button>
  );
}

export function AuthCheckbox({
  checked,
  onToggle,
  label,
}: {
  checked: boolean;
  onToggle: () => void;
  label: string;
}) {
  return (
    <span
      role="checkbox"
      tabIndex={0}
      aria-checked={checked}
      className="zuvo-auth-check"
      onClick={onToggle}
      onKeyDown={(e) => activatesOn(e, onToggle)}
    >
      <span className="zuvo-auth-check-box" data-checked={checked ? "" : undefined}>
        {checked ? <Icon name="check" /> : null}
      </span>
      {label}
    </span>
  );
}

export function LegalLink({ href, children }: { href: string; children: ReactNode }) {
  return (
    <a
      className="zuv-link"
      href={href}
      onClick={(e) => {
        e.preventDefault();
        void openAllowedUrl(href);
      }}
    >
      {children}
    </a>
  );
}
