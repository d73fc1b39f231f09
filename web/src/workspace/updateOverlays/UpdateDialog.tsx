// The update dialog: the offer, the running update, the finished one and a failure, one view by
// phase. It draws the updater's state and calls its actions; it keeps only the focus.
import { useEffect, useRef, type KeyboardEvent, type MouseEvent } from "react";
import { MAC_GUTTER_PX } from "../../runtime/macGutter";
import { WindowButtons } from "../../runtime/WindowButtons";
import { Icon } from "../../theme/controls/controls";
import { useFocusTrap } from "../../theme/controls/useFocusTrap";
import { isBusyPhase } from "../../updates/updateTexts";
import type { UpdaterState } from "../../updates/useAppUpdater";
import "./updateOverlays.css";

type View = "offer" | "progress" | "done" | "error";

function viewOf(updater: UpdaterState): View {
  if (updater.phase === "ready") return "done";
  if (updater.phase === "error") return "error";
  return isBusyPhase(updater.phase) ? "progress" : "offer";
}

const PRIMARY = "zuv-btn zuv-btn-l zuv-btn-primary";
const SECONDARY = "zuv-btn zuv-btn-l zuv-btn-secondary";

function VersionLine({ updater }: { updater: UpdaterState }) {
  return (
    <div className="zuvo-up-version">
      <span className="zuvo-up-version-from">{updater.currentVersion}</span>
      <Icon name="arrow_forward" className="zuvo-up-version-arrow" />
      <span className="zuvo-up-version-to">{updater.offered?.version ?? "—"}</span>
    </div>
  );
}

function OfferView({ updater }: { updater: UpdaterState }) {
  return (
    <>
      <VersionLine updater={updater} />
      <p className="zuvo-up-notes">{updater.notes}</p>
      <p className="zuvo-up-facts">{updater.facts}</p>
      <div className="zuvo-up-notice">
        <Icon name="shield_with_heart" />
        <span>{updater.product.keepCurrent}</span>
      </div>
      <div className="zuvo-up-actions">
        <button type="button" className={SECONDARY} onClick={updater.remindLater}>
          Remind me in 5 minutes
        </button>
        <button type="button" className={PRIMARY} data-up-primary="" onClick={updater.updateNow}>
          Update now
        </button>
      </div>
    </>
  );
}

function ProgressView({ updater }: { updater: UpdaterState }) {
  const percent = Math.round(Math.min(1, Math.max(0, updater.progress)) * 100);
  return (
    <>
      <VersionLine updater={updater} />
      <p key={updater.phase} className="zuvo-up-label">
        {updater.phaseLabel}
      </p>
      <div
        className="zuvo-up-bar"
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(updater.progress * 100)}
      >
        <div className="zuvo-up-fill" style={{ width: `${percent}%` }}>
          <div className="zuvo-up-sheen" />
        </div>
      </div>
      <p className="zuvo-up-time">{updater.timeRemaining}</p>
      <button
        type="button"
        className="zuv-btn zuv-btn-s zuvo-up-btn-quiet"
        style={{ visibility: updater.canCancel ? "visible" : "hidden" }}
        disabled={!updater.canCancel}
        onClick={updater.cancel}
      >
        Cancel
      </button>
    </>
  );
}

function DoneView({ updater }: { updater: UpdaterState }) {
  return (
    <div className="zuvo-up-done">
      <svg className="zuvo-up-check" width="46" height="46" viewBox="0 0 46 46" aria-hidden="true">
        <circle cx="23" cy="23" r="21" />
        <path className="zuvo-up-tick" d="M14 23.5l6 6 12-12" />
      </svg>
      <h2 className="zuvo-up-title">
        Updated to {updater.offered?.version ?? updater.currentVersion}
      </h2>
      <p className="zuvo-up-notes">
        The new version is already on this computer. Restart Zuvo to start using it, or leave it —
        it will be there the next time you open the app.
      </p>
      <button
        type="button"
        className={`${PRIMARY} zuvo-up-wide`}
        data-up-primary=""
        onClick={updater.restartNow}
      >
        Restart now
      </button>
      <button type="button" className={SECONDARY} onClick={updater.closeDialog}>
        Later
      </button>
    </div>
  );
}

function ErrorView({ updater }: { updater: UpdaterState }) {
  return (
    <>
      <Icon name="error_outline" className="zuvo-up-error-icon" />
      <h2 className="zuvo-up-title">The update did not finish</h2>
      <p className="zuvo-up-notes">{updater.error}</p>
      <p className="zuvo-up-aftermath">{updater.errorAftermath}</p>
      <div className="zuvo-up-actions">
        <button
          type="button"
          className="zuv-btn zuv-btn-l zuvo-up-btn-quiet"
          onClick={updater.closeDialog}
        >
          Not now
        </button>
        <button type="button" className={PRIMARY} data-up-primary="" onClick={updater.retry}>
          Try again
        </button>
      </div>
    </>
  );
}

export function UpdateDialog({ updater }: { updater: UpdaterState }) {
  const panel = useRef<HTMLDivElement>(null);
  useFocusTrap(panel);
  const view = viewOf(updater);
  useEffect(() => {
    panel.current?.querySelector<HTMLElement>("[data-up-primary]")?.focus();
  }, [view]);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape" && updater.canDismiss) {
      event.stopPropagation();
      updater.closeDialog();
    } else if (event.key === "Enter" && updater.phase === "available") {
      event.preventDefault();
      updater.updateNow();
    }
  };
  const onBackdrop = (event: MouseEvent) => {
    if (event.target === event.currentTarget && updater.canDismiss) updater.closeDialog();
  };
  const version = updater.offered?.version ?? updater.currentVersion;
  return (
    <div className="zuvo-up-scrim" role="presentation" onMouseDown={onBackdrop}>
      <div
        ref={panel}
        className="zuvo-up-panel zuvo-modal"
        role="dialog"
        aria-modal="true"
        aria-label={`${updater.product.name} ${version} update`}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        <div
          className="zuvo-up-head"
          data-zuvo-drag-region=""
          style={{ paddingLeft: updater.isMac ? MAC_GUTTER_PX : 14 }}
        >
          {updater.canDismiss && <WindowButtons />}
        </div>
        <div className="zuvo-up-body">
          {view === "done" ? (
            <DoneView updater={updater} />
          ) : view === "error" ? (
            <ErrorView updater={updater} />
          ) : view === "progress" ? (
            <ProgressView updater={updater} />
          ) : (
            <OfferView updater={updater} />
          )}
        </div>
      </div>
    </div>
  );
}
