import type { ToastView } from "./toasts";
import { keyActivate } from "../theme/motion/keyActivate";

/** The column of notices at the lower right; newest last. */
export function ToastArea({ toasts }: { toasts: readonly ToastView[] }) {
  return (
    <div className="zuvo-toasts" aria-live="polite">
      {toasts.map((t) => (
        <div key={t.id} className="zuvo-toast" role="status" data-elev="raise">
          <span className="zuvo-toast-chip" style={{ background: t.chip, color: t.color }}>
            <span className="ms" aria-hidden="true">
              {t.icon}
            </span>
          </span>
          <span className="zuvo-toast-text">
            <span className="zuvo-toast-title">{t.title}</span>
            <span className="zuvo-toast-body">{t.body}</span>
          </span>
          <span
            className="zuvo-toast-close dcv-h2"
            role="button"
            tabIndex={0}
            aria-label="Dismiss"
            onClick={t.dismiss}
            onKeyDown={keyActivate(t.dismiss)}
          >
            <span className="ms" aria-hidden="true">
              close
            </span>
          </span>
        </div>
      ))}
    </div>
  );
}
