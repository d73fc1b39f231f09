import { useEffect, useId, useRef, type ReactNode } from "react";
import { Icon } from "../../theme/controls/controls";
import { useFocusTrap } from "../../theme/controls/useFocusTrap";

export interface AuthDialogProps {
  title: string;
  cap?: string;
  message?: ReactNode;
  icon?: string;
  iconTone?: string;
  width?: number;
  busy?: boolean;
  onClose?: () => void;
  children?: ReactNode;
  zIndex?: number;
}

export function AuthDialog({
  title,
  cap,
  message,
  icon,
  iconTone,
  width = 540,
  busy = false,
  onClose,
  children,
  zIndex = 95,
}: AuthDialogProps) {
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);
  useFocusTrap(panel);
  const close = busy ? undefined : onClose;
  useEffect(() => {
    if (!close) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [close]);
  return (
    <div
      className="zuvo-auth-dialog-backdrop"
      style={{ zIndex }}
      onMouseDown={(e) => e.target === e.currentTarget && close?.()}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        className="zuvo-auth-dialog"
        data-elev="raise"
        style={{ width, maxWidth: "calc(100vw - 32px)" }}
      >
        <div className="zuvo-auth-dialog-head">
          {icon ? (
            <span className="zuvo-auth-dialog-icon" data-tone={iconTone}>
              <Icon name={icon} />
            </span>
          ) : null}
          <div>
            {cap ? <div className="zuvo-auth-cap">{cap}</div> : null}
            <h2 id={titleId}>{title}</h2>
          </div>
          {onClose ? (
            <button
              type="button"
              className="zuv-btn zuv-btn-icon zuv-btn-secondary"
              aria-label="Close dialog"
              disabled={busy}
              onClick={onClose}
            >
              <Icon name="close" />
            </button>
          ) : null}
        </div>
        {message ? <div className="zuvo-auth-dialog-message">{message}</div> : null}
        {children}
      </div>
    </div>
  );
}
