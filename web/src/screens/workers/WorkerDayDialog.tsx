// One day of a worker over the workspace, drawn by the Workers screen through the modal frame.
// The worker's five weeks are a history dialog, which the history workspace draws.
import { createPortal } from "react-dom";
import { ModalFrame } from "../../workspace/dialog/ModalFrame";
import type { WorkerDayView } from "./workerDayView";
import type { WorkersView } from "./workersView";

function DayBody({ day }: { day: WorkerDayView }) {
  return (
    <div className="zuvo-wkd">
      <p className="zuvo-wkd-total">{day.total}</p>
      <div className="zuvo-wkd-rows">
        {day.rows.map((row) => (
          <div key={row.id} className="zuvo-wkd-row" data-leg={row.id}>
            <div className="zuvo-wkd-row-head">
              <strong>{row.machine}</strong>
              <span>
                {row.from} – {row.to} · {row.duration}
              </span>
              {row.edgeNote && <span className="zuvo-wkh-note">{row.edgeNote}</span>}
            </div>
            <div className="zuvo-wkd-figure">
              <strong className="zuvo-wkd-pct" style={{ color: row.graded ? row.ink : undefined }}>
                {row.figure}
              </strong>
              {row.graded && (
                <>
                  <span className="zuvo-worker-bar">
                    <span style={{ width: `${row.w}%`, background: row.fill }} />
                  </span>
                  <span className="zuvo-worker-grade">{row.grade}</span>
                </>
              )}
              {row.figures.map((f) => (
                <span key={f.label} className="zuvo-wkd-fig">
                  <span className="zuvo-worker-label">{f.label}</span> {f.value}
                </span>
              ))}
            </div>
            {row.detail && <p className="zuvo-wkh-note">{row.detail}</p>}
          </div>
        ))}
      </div>
      <p className="zuvo-wkh-note">{day.foot}</p>
    </div>
  );
}

function Records({ wk }: { wk: WorkersView }) {
  const { dialog } = wk;
  return (
    <>
      {dialog.recordsPending && (
        <div role="status" className="zuvo-worker-status">
          Loading worker sign-ins
        </div>
      )}
      {dialog.recordsFailed && (
        <div role="alert" className="zuvo-worker-notice">
          {dialog.recordsError}
        </div>
      )}
    </>
  );
}

/** Drawn in the workspace root so the dialog keeps the skin's tokens. */
export function WorkerDayDialog({ wk, root }: { wk: WorkersView; root: HTMLElement | null }) {
  if (!root || !wk.dialog.isWorkerDay) return null;
  return createPortal(
    <ModalFrame model={wk.dialog} onClose={wk.closeDialog}>
      <Records wk={wk} />
      {wk.day && <DayBody day={wk.day} />}
    </ModalFrame>,
    root,
  );
}
