// The worker dialogs over the workspace: a worker's five weeks, and one day of them.
import { createPortal } from "react-dom";
import { ModalFrame } from "../../workspace/dialog/ModalFrame";
import type { FigureTile } from "./sessionFigureTiles";
import type { WorkerDayView } from "./workerDayView";
import type { WorkerHistoryView } from "./workerHistory";
import type { WorkersView } from "./workersView";

export function FigureTiles({ tiles }: { tiles: readonly FigureTile[] }) {
  return (
    <div className="zuvo-worker-tiles">
      {tiles.map((tile) => (
        <div key={tile.label} className="zuvo-worker-tile" title={tile.tip}>
          <span className="zuvo-worker-label">{tile.label}</span>
          {tile.loading ? <span className="zuvo-skeleton" /> : <strong>{tile.value}</strong>}
        </div>
      ))}
    </div>
  );
}

function HistoryBody({ history, wk }: { history: WorkerHistoryView; wk: WorkersView }) {
  return (
    <div className="zuvo-wkh">
      <p className="zuvo-wkh-note">{history.note}</p>
      {history.hiddenNote && <p className="zuvo-wkh-note">{history.hiddenNote}</p>}
      <Records wk={wk} />
      <div className="zuvo-worker-label">{history.calendarTitle}</div>
      <div className="zuvo-wkh-calendar">
        {history.calendar.map((cell) => (
          <button
            key={cell.dayKey}
            type="button"
            className="zuvo-wkh-cell"
            data-day={cell.dayKey}
            title={cell.tip}
            aria-label={cell.tip}
            style={{ background: cell.bg }}
            disabled={!cell.open}
            onClick={cell.open ?? undefined}
          >
            <span>{cell.dayOfMonth}</span>
            <strong>{cell.hours}</strong>
          </button>
        ))}
      </div>
      <div className="zuvo-wkh-recent">
        {history.recent.map((row) => (
          <button
            key={row.id}
            type="button"
            className="zuvo-wkh-row"
            data-session={row.id}
            aria-pressed={row.selected}
            onClick={row.choose}
          >
            <span className="zuvo-wkh-row-head">
              <strong>{row.dateLine}</strong>
              <span>{row.timeLine}</span>
              <span>{row.machineLine}</span>
            </span>
            <FigureTiles tiles={row.tiles} />
          </button>
        ))}
      </div>
    </div>
  );
}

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

/** Drawn in the workspace root so the dialogs keep the skin's tokens. */
export function WorkerDialogs({ wk, root }: { wk: WorkersView; root: HTMLElement | null }) {
  if (!root || wk.dialog.display !== "flex") return null;
  return createPortal(
    <ModalFrame model={wk.dialog} onClose={wk.closeDialog} drawsHistory>
      {wk.history && <HistoryBody history={wk.history} wk={wk} />}
      {wk.dialog.isWorkerDay && <Records wk={wk} />}
      {wk.day && <DayBody day={wk.day} />}
    </ModalFrame>,
    root,
  );
}
