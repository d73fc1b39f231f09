// The Insights & OEE screen, drawn from the `ins` region alone.
import { Clickable, Glyph } from "../../workspace/shared/screenControls";
import type { PageProps } from "../../workspace/viewModel/types";
import { ARC_RADIUS, type InsightsView, type OeeArc } from "./insightsView";
import { BoardCard, EmptyNote, Tiles } from "./PerformanceBoardParts";

export function InsightsPage({ vm }: PageProps) {
  return vm.ins ? <InsightsScreen ins={vm.ins} /> : null;
}

function Arc({ arc }: { arc: OeeArc }) {
  const size = (ARC_RADIUS + 7) * 2;
  const centre = size / 2;
  return (
    <div className="zuvo-insight-arc" aria-busy={arc.loading}>
      <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`} aria-hidden="true">
        <circle className="zuvo-board-ring-track" cx={centre} cy={centre} r={ARC_RADIUS} />
        <circle
          cx={centre}
          cy={centre}
          r={ARC_RADIUS}
          fill="none"
          stroke={arc.ink}
          strokeWidth={8}
          strokeDasharray={arc.dash}
          transform={`rotate(-90 ${centre} ${centre})`}
        />
      </svg>
      <div>
        <div className="zuvo-board-kicker">{arc.label}</div>
        {arc.loading ? (
          <span className="zuvo-skeleton zuvo-board-value-skeleton" />
        ) : (
          <strong className="zuvo-board-value">{arc.value}</strong>
        )}
        <div className="zuvo-board-sub">{arc.sub}</div>
      </div>
    </div>
  );
}

export function InsightsScreen({ ins }: { ins: InsightsView }) {
  return (
    <div className="zuvo-page zuvo-page-scrolls zuvo-board" data-testid="insights">
      <header className="zuvo-board-head">
        <div className="zuvo-board-kicker">PERFORMANCE</div>
        <h1>Insights &amp; OEE</h1>
      </header>
      <section className="zuvo-board-card zuvo-insight-oee" aria-busy={ins.oeeLoading}>
        <div>
          <div className="zuvo-board-kicker">FACTORY OEE</div>
          {ins.oeeLoading ? (
            <div role="status">
              <span className="zuvo-sr-only">Loading shift insights</span>
              <span className="zuvo-skeleton zuvo-board-value-skeleton" />
            </div>
          ) : (
            <strong className="zuvo-health-figure" data-testid="factory-oee">
              {ins.oee}
            </strong>
          )}
          <div className="zuvo-board-sub">availability × performance × quality</div>
        </div>
        {ins.oeeArcs.map((arc) => (
          <Arc key={arc.label} arc={arc} />
        ))}
      </section>
      {ins.empty && <EmptyNote text={ins.empty} />}
      <Tiles tiles={ins.cards} />
      <div className="zuvo-board-columns">
        <BoardCard
          title={ins.paretoTitle}
          kicker="CUMULATIVE SHARE"
          loading={ins.paretoLoading}
          loadingText="Loading stop reasons"
        >
          {ins.pareto.length > 0 ? (
            ins.pareto.map((row) => (
              <div key={row.key} className="zuvo-insight-pareto" data-reason={row.key}>
                <span>{row.label}</span>
                <span className="zuvo-board-bar">
                  <span style={{ width: row.width, background: row.fill }} />
                </span>
                <strong>{row.count}</strong>
                <span className="zuvo-board-sub">{row.cumulative}</span>
              </div>
            ))
          ) : (
            <EmptyNote text={ins.paretoEmpty} />
          )}
        </BoardCard>
        <div className="zuvo-board-stack">
          <BoardCard
            title="Speed anomaly watchlist"
            loading={ins.anomaliesLoading}
            loadingText="Loading speed comparisons"
          >
            {ins.anomalies.length > 0 ? (
              ins.anomalies.map((row) => (
                <Clickable
                  key={row.key}
                  className="zuvo-board-line zuvo-health-row"
                  onClick={row.open}
                >
                  <div>
                    <strong>{row.name}</strong>
                    <span className="zuvo-board-sub">
                      {row.hall} · {row.rpm} / {row.expected} rpm
                    </span>
                  </div>
                  <span style={{ color: row.ink }}>
                    <Glyph name={row.icon} /> {row.diff}
                  </span>
                </Clickable>
              ))
            ) : (
              <EmptyNote text={ins.anomaliesEmpty} />
            )}
          </BoardCard>
          <BoardCard title="Hall comparison">
            {ins.halls.length > 0 ? (
              ins.halls.map((hall) => (
                <div key={hall.id} className="zuvo-insight-pareto">
                  <span>{hall.name}</span>
                  <span className="zuvo-board-bar">
                    <span style={{ width: hall.width, background: hall.fill }} />
                  </span>
                  <strong>{hall.value}</strong>
                  <span className="zuvo-board-sub">{hall.machines}</span>
                </div>
              ))
            ) : (
              <EmptyNote text={ins.hallsEmpty} />
            )}
          </BoardCard>
        </div>
      </div>
    </div>
  );
}
