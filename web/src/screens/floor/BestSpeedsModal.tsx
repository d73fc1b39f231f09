import { createPortal } from "react-dom";
import { ModalFrame } from "../../workspace/dialog/ModalFrame";
import type { BestSpeedsRegion, BestSpeedsRowView } from "./bestSpeeds";
import "./bestSpeeds.css";

function BestSpeedsRow({ row }: { row: BestSpeedsRowView }) {
  return (
    <div className="zuvo-bs-row" data-node={row.nodeId}>
      <div className="zuvo-bs-name">
        <strong>{row.name}</strong>
        <span className="zuvo-bs-note" style={{ color: row.noteInk }}>
          {row.note}
        </span>
      </div>
      {row.nowLabel && (
        <button
          type="button"
          className="zuv-btn zuv-btn-s zuv-btn-secondary"
          title="Take the RPM it is running at"
          onClick={row.takeNow}
        >
          {row.nowLabel}
        </button>
      )}
      <input
        className="zuvo-box-input zuvo-bs-input"
        aria-label="Desired RPM"
        placeholder="—"
        inputMode="decimal"
        value={row.value}
        onChange={(e) => row.onInput(e.target.value)}
      />
    </div>
  );
}

/** The every-machine desired-RPM dialog, drawn over the workspace while it is open. */
export function BestSpeedsModal({
  region,
  root,
}: {
  region: BestSpeedsRegion;
  /** The workspace root: the dialog sits in it to keep the skin's tokens. */
  root: HTMLElement | null;
}) {
  const { model } = region;
  if (!region.open || !root) return null;
  return createPortal(
    <ModalFrame model={model} onClose={region.cancel}>
      <div className="zuvo-bs">
        <p className="zuvo-bs-intro">{model.note}</p>
        <div className="zuvo-bs-tools">
          <input
            className="zuvo-box-input zuvo-bs-search"
            aria-label="Search machines"
            placeholder="Search machines…"
            value={model.bsSearch}
            onChange={(e) => model.bsOnSearch(e.target.value)}
          />
          <button
            type="button"
            className="zuv-btn zuv-btn-m zuv-btn-secondary"
            title="Only machines running right now, and only boxes still empty"
            onClick={model.bsFill}
          >
            Fill empty from current RPM
          </button>
        </div>
        <div className="zuvo-bs-rows">
          {region.rows.map((row) => (
            <BestSpeedsRow key={row.nodeId} row={row} />
          ))}
        </div>
        <div className="zuvo-bs-meta" data-testid="best-speeds-meta">
          {model.bsMeta}
        </div>
        {model.hasBsError && (
          <div className="zuvo-bs-error" role="alert">
            {model.bsError}
          </div>
        )}
        <div className="zuvo-bs-actions">
          <button
            type="button"
            className="zuv-btn zuv-btn-m zuv-btn-secondary"
            onClick={region.cancel}
          >
            Cancel
          </button>
          <button
            type="button"
            className="zuv-btn zuv-btn-m zuv-btn-primary"
            style={{ opacity: model.primaryOpacity }}
            disabled={!region.canSave}
            onClick={model.submit}
          >
            <span className={`ms ${model.primarySpin}`} aria-hidden="true">
              {model.primaryIcon}
            </span>
            {model.primaryLabel}
          </button>
        </div>
      </div>
    </ModalFrame>,
    root,
  );
}
