// The Workers screen, drawn from the `wk` region alone; it keeps no state of its own.
import { Glyph } from "../../workspace/shared/screenControls";
import type { PageProps } from "../../workspace/viewModel/types";
import type { FigureTile } from "./sessionFigureTiles";
import { WorkerDayDialog } from "./WorkerDayDialog";
import type { WorkerCard, WorkersView } from "./workersView";
import "./workers.css";

export function WorkersPage({ vm }: PageProps) {
  if (!vm.wk) return null;
  return (
    <>
      <WorkersScreen wk={vm.wk} />
      <WorkerDayDialog wk={vm.wk} root={vm.rootRef.current} />
    </>
  );
}

function Head({ wk }: { wk: WorkersView }) {
  return (
    <header className="zuvo-worker-head">
      <div>
        <div className="zuvo-worker-kicker">WORKER LIST</div>
        <h1>Workers</h1>
      </div>
      <div className="zuvo-worker-tools">
        <input
          type="search"
          placeholder="Search workers…"
          aria-label="Search workers"
          value={wk.query}
          onChange={(event) => wk.onQuery(event.target.value)}
        />
        <button type="button" title={wk.sortTip} aria-label={wk.sortAria} onClick={wk.cycleSort}>
          <Glyph name="sort" /> Sort: {wk.sortLabel}
        </button>
        <button type="button" onClick={wk.openBulk}>
          <Glyph name="group_add" /> Bulk
        </button>
        <button type="button" className="zuvo-worker-primary" onClick={wk.openAdd}>
          <Glyph name="person_add" /> Add worker
        </button>
      </div>
    </header>
  );
}

function Summary({ wk }: { wk: WorkersView }) {
  const cells: { label: string; value: string; tip?: string; ink?: string }[] = [
    { label: "TOTAL", value: String(wk.total) },
    { label: "ON SHIFT", value: wk.onShift },
    { label: "OFF SHIFT", value: wk.idle },
    { label: "FLOOR EFF", value: wk.avgEffLabel, tip: wk.avgEffTip },
    { label: "NO SIGN-IN", value: String(wk.unmanned), tip: wk.unmannedTip, ink: wk.unmannedInk },
  ];
  return (
    <section className="zuvo-worker-summary" data-tour="workers-summary">
      {cells.map((cell) => (
        <div key={cell.label} title={cell.tip}>
          <span className="zuvo-worker-label">{cell.label}</span>
          <strong style={{ color: cell.ink }}>{cell.value}</strong>
        </div>
      ))}
      <div className="zuvo-worker-window">{wk.shiftLabel}</div>
    </section>
  );
}

function Insights({ wk }: { wk: WorkersView }) {
  return (
    <section className="zuvo-worker-insights">
      {wk.insights.map((insight) => (
        <div key={insight.title} className="zuvo-worker-insight" aria-busy={insight.loading}>
          <Glyph name={insight.icon} style={{ color: insight.ink }} />
          <div>
            <strong>{insight.title}</strong>
            <p>{insight.body}</p>
          </div>
        </div>
      ))}
    </section>
  );
}

function FigureTiles({ tiles }: { tiles: readonly FigureTile[] }) {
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

function Card({ card }: { card: WorkerCard }) {
  return (
    <article className="zuvo-worker-card" data-worker={card.workerId}>
      <div className="zuvo-worker-card-head">
        <span className="zuvo-worker-avatar">{card.initials}</span>
        <div>
          <strong>{card.name}</strong>
          <span className="zuvo-worker-badge">{card.badge}</span>
        </div>
        <span
          className="zuvo-worker-state"
          style={{ color: card.state_ink, background: card.state_bg }}
        >
          {card.state}
        </span>
      </div>
      {card.hasMachines ? (
        <div className="zuvo-worker-chips">
          {card.chips.map((chip) => (
            <span key={chip}>{chip}</span>
          ))}
        </div>
      ) : (
        card.idleNow && <div className="zuvo-worker-none">No machine this shift</div>
      )}
      {card.showFigures && (
        <>
          <div className="zuvo-worker-eff" title={card.effTip}>
            <span className="zuvo-worker-bar">
              <span style={{ width: `${card.w}%`, background: card.fill }} />
            </span>
            <strong style={{ color: card.eff_ink }}>{card.eff}</strong>
            {card.grade && <span className="zuvo-worker-grade">{card.grade}</span>}
          </div>
          <div className="zuvo-worker-stats" title={card.statsTip} aria-busy={card.statsLoading}>
            <span className="zuvo-worker-label">{card.statsLabel}</span>
            <FigureTiles tiles={card.stats} />
            {card.statsUpdated && <span className="zuvo-worker-saved">{card.statsUpdated}</span>}
          </div>
        </>
      )}
      <footer className="zuvo-worker-foot">
        <span>{card.startLine}</span>
        {card.historyAvailable && (
          <button type="button" onClick={card.history}>
            History
          </button>
        )}
        {card.editAvailable && (
          <button type="button" onClick={card.edit}>
            Edit
          </button>
        )}
      </footer>
    </article>
  );
}

export function WorkersScreen({ wk }: { wk: WorkersView }) {
  return (
    <div className="zuvo-page zuvo-page-scrolls zuvo-workers">
      <Head wk={wk} />
      {wk.attendanceLoading && (
        <div role="status" className="zuvo-worker-status">
          Loading worker sign-ins
        </div>
      )}
      {wk.historyNotice && <div className="zuvo-worker-notice">{wk.historyNotice}</div>}
      <Summary wk={wk} />
      <Insights wk={wk} />
      {wk.emptyText && <p className="zuvo-worker-empty">{wk.emptyText}</p>}
      <div className="zuvo-worker-grid">
        {wk.list.map((card) => (
          <Card key={card.workerId} card={card} />
        ))}
      </div>
    </div>
  );
}
