// The Shift Board screen, drawn from the `shifts` region alone.
import { Clickable, Glyph } from "../../workspace/shared/screenControls";
import type { PageProps } from "../../workspace/viewModel/types";
import { BoardCard, EmptyNote } from "./PerformanceBoardParts";
import type { ShiftBoardView } from "./shiftBoardView";
import "./shiftBoard.css";

export function ShiftBoardPage({ vm }: PageProps) {
  return vm.shifts ? <ShiftBoardScreen board={vm.shifts} /> : null;
}

function DayBand({ board }: { board: ShiftBoardView }) {
  return (
    <section className="zuvo-board-card">
      <div className="zuvo-shift-day" data-testid="shift-day-band">
        {board.bands.map((band) => (
          <div
            key={band.key}
            className={`zuvo-shift-band${band.running ? " zuvo-shift-band-running" : ""}`}
            style={{
              left: band.left,
              width: band.width,
              // A tint of the shift's colour under the theme's ink, readable whatever colour the shift has.
              background: `color-mix(in srgb, ${band.color} 32%, var(--surface))`,
              borderLeft: `3px solid ${band.color}`,
            }}
            title={`${band.label || "…"} ${band.window}`}
          >
            {band.label}
          </div>
        ))}
        {board.noShift?.pieces.map((piece, index) => (
          <div
            key={`no-shift-${index}`}
            className="zuvo-shift-band zuvo-shift-band-none"
            style={{ left: piece.left, width: piece.width }}
            title={`${board.noShift?.label} ${board.noShift?.window}`}
          >
            {index === 0 ? board.noShift?.label : ""}
          </div>
        ))}
      </div>
      <div className="zuvo-shift-marks">
        {board.hourMarks.map((mark) => (
          <span key={mark}>{mark}</span>
        ))}
      </div>
      {board.noShift && (
        <p className="zuvo-board-sub">
          {board.noShift.label}: {board.noShift.window} · {board.noShift.length}
        </p>
      )}
    </section>
  );
}

export function ShiftBoardScreen({ board }: { board: ShiftBoardView }) {
  return (
    <div className="zuvo-page zuvo-page-scrolls zuvo-board" data-testid="shift-board">
      <header className="zuvo-board-head">
        <div className="zuvo-board-kicker">PERFORMANCE</div>
        <h1>Shift Board</h1>
      </header>
      <DayBand board={board} />
      <section>
        <div className="zuvo-board-kicker">SHIFT COUNTERS</div>
        <div className="zuvo-board-tiles">
          {board.shiftCards.map((card) => (
            <div
              key={card.label}
              className="zuvo-board-tile"
              style={{ borderColor: card.running ? card.color : undefined }}
              data-running={card.running || undefined}
            >
              <div className="zuvo-board-kicker">
                <span className="zuvo-shift-dot" style={{ background: card.color }} /> {card.label}
              </div>
              <strong className="zuvo-board-value">{card.total}</strong>
              <span className="zuvo-board-bar">
                <span style={{ width: `${card.share}%`, background: card.color }} />
              </span>
              <div className="zuvo-board-sub">{card.window}</div>
            </div>
          ))}
        </div>
      </section>
      <div className="zuvo-board-columns">
        <BoardCard title="Worker assignment">
          {board.assign.map((row) => (
            <Clickable
              key={row.key}
              className="zuvo-board-line zuvo-shift-assign"
              onClick={row.open}
            >
              <div>
                <strong>{row.name}</strong>
                <span className="zuvo-board-sub">{row.worker}</span>
              </div>
              <span>{row.code}</span>
              <span style={{ color: row.ink }}>{row.source}</span>
            </Clickable>
          ))}
        </BoardCard>
        <div className="zuvo-board-stack">
          <section className="zuvo-board-card" aria-busy={board.feedLoading}>
            <button type="button" className="zuvo-shift-feed-title" onClick={board.toggleFeed}>
              {board.feedTitle}
            </button>
            {board.feedLoading ? (
              <div role="status" className="zuvo-board-loading">
                <span className="zuvo-sr-only">Loading worker sessions</span>
                <span className="zuvo-skeleton zuvo-board-row-skeleton" />
              </div>
            ) : board.rfid.length > 0 ? (
              board.rfid.map((row) => (
                <div key={row.id} className="zuvo-board-line zuvo-shift-feed-row">
                  <Glyph name={row.icon} style={{ color: row.ink }} />
                  <div>
                    <strong>{row.worker}</strong>
                    <span className="zuvo-board-sub">
                      {row.card} · {row.machine} · {row.action}
                    </span>
                  </div>
                  <span className="zuvo-board-sub">{row.age}</span>
                </div>
              ))
            ) : (
              <EmptyNote text={board.feedEmpty} />
            )}
          </section>
          <BoardCard title="Handover digest">
            {board.digestNote && <p className="zuvo-board-sub">{board.digestNote}</p>}
            {board.digest.map((row) => (
              <div key={row.label} className="zuvo-board-line" aria-busy={row.loading}>
                <span>{row.label}</span>
                {row.loading ? (
                  <span className="zuvo-skeleton zuvo-board-value-skeleton" />
                ) : (
                  <strong data-digest={row.label}>{row.value}</strong>
                )}
              </div>
            ))}
          </BoardCard>
        </div>
      </div>
    </div>
  );
}
