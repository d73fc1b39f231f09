import type { ShiftHero as ShiftHeroModel } from "../../production/liveShiftSummary";
import { PulseDot } from "../../theme/controls/PulseDot";
import type { RollQueueRow } from "./liveShift/rollQueue";

function Value({ loading, children }: { loading: boolean; children: string }) {
  return loading ? (
    <span className="zuvo-skel zuvo-hero-skel" aria-label="Loading" />
  ) : (
    <>{children}</>
  );
}

function FinishingNext({ rows, empty }: { rows: readonly RollQueueRow[]; empty: string }) {
  return (
    <section className="zuvo-hero-queue" aria-labelledby="zuvo-finishing-next">
      <h3 id="zuvo-finishing-next" className="zuvo-panel-title">
        FINISHING NEXT
      </h3>
      {empty ? (
        <p className="zuvo-hero-note">{empty}</p>
      ) : (
        <ol className="zuvo-queue-list">
          {rows.map((row, i) => (
            <li key={`${row.name}-${i}`}>
              <button
                type="button"
                className="zuvo-queue-row"
                title={row.tip}
                onClick={row.go}
                data-urgent={row.urgent || undefined}
              >
                <span className="zuvo-queue-name">{row.name}</span>
                <span className="zuvo-queue-bar" data-elev="in">
                  <span style={{ width: row.w, background: row.fill }} />
                </span>
                <span
                  className="zuvo-queue-eta"
                  style={{ color: row.ink }}
                  title={row.etaNote || undefined}
                >
                  {row.eta}
                </span>
              </button>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}

/** The Live screen's shift summary and its queue of rolls finishing next. */
export function ShiftHero({
  shift,
  rollQueue,
  rollQueueEmpty,
}: {
  shift: ShiftHeroModel;
  rollQueue: readonly RollQueueRow[];
  rollQueueEmpty: string;
}) {
  const timeLeft = shift.left !== "" && shift.left !== "ending now";
  const stat = shift.stats[0];
  return (
    <section className="zuvo-shift-hero" data-elev="raise" aria-label="Active shift">
      <div className="zuvo-hero-head">
        <span className="zuvo-panel-title">
          {timeLeft && (
            <PulseDot status={`${shift.name} ${shift.window}`} className="zuvo-hero-dot" />
          )}
          ACTIVE SHIFT
        </span>
        <h2 className="zuvo-hero-name">Shift {shift.name}</h2>
        <span className="zuvo-hero-window">{shift.window}</span>
      </div>
      {shift.showClash && (
        <div className="zuvo-hero-clash" role="alert">
          <span className="ms" aria-hidden="true">
            warning
          </span>
          <span>
            <strong>{shift.clashTitle}</strong> {shift.clashBody}
          </span>
        </div>
      )}
      <div
        className="zuvo-hero-progress"
        title="Shift clock: How much of this shift's hours have gone by."
      >
        <span className="zuvo-panel-title">SHIFT PROGRESS</span>
        <span className="zuvo-hero-figure">{shift.progress}</span>
        <span className="zuvo-hero-bar" data-elev="in">
          <span style={{ width: shift.progress }} />
        </span>
        <span className="zuvo-hero-note">
          {shift.elapsed}
          {shift.elapsed && shift.left ? " · " : ""}
          {shift.left}
        </span>
      </div>
      {shift.ranks.length > 0 && (
        <div className="zuvo-hero-ranks">
          {shift.ranks.map((rank) => (
            <span key={rank.label} className="zuvo-chip" style={{ color: rank.ink }}>
              <span className="ms" aria-hidden="true">
                {rank.icon}
              </span>
              {rank.label} {rank.name} {rank.value}
            </span>
          ))}
        </div>
      )}
      <div className="zuvo-hero-stats">
        <div>
          <span className="zuvo-panel-title">ROLLS THIS SHIFT</span>
          <span className="zuvo-hero-figure">
            <Value loading={shift.loading}>{shift.rolls}</Value>
          </span>
        </div>
        {stat && (
          <div title={`How this is worked out: ${stat.hint}`}>
            <span className="zuvo-panel-title">{stat.label}</span>
            <span className="zuvo-hero-figure" style={{ color: stat.ink }}>
              <Value loading={shift.loading}>{stat.value}</Value>
            </span>
            <span className="zuvo-hero-note">at this pace</span>
          </div>
        )}
      </div>
      {shift.mix && (
        <p className="zuvo-hero-note">
          <Value loading={shift.loading}>{shift.mix}</Value>
        </p>
      )}
      <FinishingNext rows={rollQueue} empty={rollQueueEmpty} />
    </section>
  );
}
