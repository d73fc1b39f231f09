// The Performance page: the last two whole months side by side, drawn from the `pf` region.
import { Glyph } from "../../workspace/shared/screenControls";
import type { PageProps } from "../../workspace/viewModel/types";
import type {
  DuelSide,
  MetricChart,
  PerformanceData,
  PerformanceView,
  RankingList,
} from "./performanceView";
import "./performancePage.css";

function Side({ side }: { side: DuelSide }) {
  return (
    <div className="zuvo-pf-side">
      <div className="zuvo-pf-month">
        {side.crown && <Glyph name="crown" style={{ color: "#fbbf24" }} />} {side.label}
      </div>
      {side.limited && (
        <span className="zuvo-pf-badge" title="The cloud marks this month as too thin to trust">
          LIMITED DATA
        </span>
      )}
      <div className="zuvo-pf-rolls">{side.rolls}</div>
      <div className="zuvo-pf-caption">COMPLETED ROLLS</div>
      <div>{side.machines}</div>
      <div>{side.perMachine}</div>
    </div>
  );
}

function Chart({ chart }: { chart: MetricChart }) {
  return (
    <div
      className="zuvo-pf-chart"
      style={{ animationDelay: `${chart.delayMs}ms` }}
      title={chart.explanation}
    >
      <div className="zuvo-pf-chart-head">
        <Glyph name={chart.icon} /> {chart.label}
        <span style={{ color: chart.color }}>
          CHANGE {chart.delta} · {chart.verdict}
        </span>
      </div>
      <div className="zuvo-pf-bar-row">
        NOW{" "}
        <span
          className="zuvo-pf-bar"
          style={{ width: chart.lastWidth, background: chart.gradient }}
        />{" "}
        {chart.lastText}
      </div>
      <div className="zuvo-pf-bar-row">
        PRIOR <span className="zuvo-pf-bar zuvo-pf-bar-prior" style={{ width: chart.priorWidth }} />{" "}
        {chart.priorText}
      </div>
    </div>
  );
}

function Ranking({ list }: { list: RankingList }) {
  return (
    <section className="zuvo-pf-ranking">
      <h3>{list.title}</h3>
      <div className="zuvo-pf-caption">{list.rule}</div>
      {list.rows.length === 0 ? (
        <div className="zuvo-pf-empty-list">{list.emptyText}</div>
      ) : (
        <ol>
          {list.rows.map((row) => (
            <li key={row.rank} style={{ animationDelay: `${row.delayMs}ms` }}>
              <span>{row.rank}</span> <Glyph name={row.medal} style={{ color: row.medalColor }} />{" "}
              <strong>{row.name}</strong> <span className="zuvo-pf-sub">{row.subtitle}</span>{" "}
              <span className="zuvo-pf-value">{row.value}</span>
              <span className="zuvo-pf-bar" style={{ width: row.width }} />
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}

function Data({ pf, data }: { pf: PerformanceView; data: PerformanceData }) {
  return (
    <>
      <section className="zuvo-pf-duel" data-tour="perf-duel">
        <Side side={data.last} />
        <div
          className="zuvo-pf-ring"
          title="The ring is last month's share of the two months' completed rolls"
        >
          <svg viewBox="0 0 100 100" width="120" height="120">
            <circle cx="50" cy="50" r="46" fill="none" stroke="var(--line)" strokeWidth="6" />
            <circle
              cx="50"
              cy="50"
              r="46"
              fill="none"
              stroke="var(--cy)"
              strokeWidth="6"
              strokeDasharray={data.arcDash}
              transform="rotate(-90 50 50)"
              style={{ animation: data.arcAnimation }}
            />
          </svg>
          <div className="zuvo-pf-change" style={{ color: data.changeColor }}>
            {data.change}
          </div>
          <div className="zuvo-pf-caption">{data.changeSub}</div>
          <div className="zuvo-pf-vs">VS</div>
        </div>
        <Side side={data.prior} />
      </section>
      <p className="zuvo-pf-verdict">{data.verdict}</p>
      <p className="zuvo-pf-verdict">{data.biggestChange}</p>
      <section className="zuvo-pf-charts" data-tour="perf-averages">
        {data.metrics.map((chart) => (
          <Chart key={chart.key} chart={chart} />
        ))}
      </section>
      <section className="zuvo-pf-rankings" data-tour="perf-rankings">
        <div className="zuvo-pf-caption">RANKINGS</div>
        <h2>Who and what led the month</h2>
        <div className="zuvo-pf-tabs" role="tablist">
          {data.tabs.map((tab) => (
            <button
              key={tab.month}
              type="button"
              role="tab"
              aria-selected={tab.active}
              onClick={() => pf.setPodiumMonth(tab.month)}
            >
              {tab.label}
            </button>
          ))}
        </div>
        {data.limitedNote && <div className="zuvo-pf-caption">{data.limitedNote}</div>}
        <div className="zuvo-pf-lists">
          <Ranking list={data.workers} />
          <Ranking list={data.machines} />
        </div>
      </section>
      <p className="zuvo-pf-note">{data.note}</p>
    </>
  );
}

export function PerformanceScreen({ pf }: { pf: PerformanceView }) {
  return (
    <div className="zuvo-pf">
      <header className="zuvo-pf-head">
        <div className="zuvo-pf-caption">PERFORMANCE · MONTH AGAINST MONTH</div>
        <h1>{pf.pair}</h1>
        <span className="zuvo-pf-chip" style={{ color: pf.chip.color }}>
          <Glyph name={pf.chip.icon} /> {pf.chip.text}
        </span>
        <button type="button" title={pf.refreshTip} onClick={pf.onRefresh}>
          <Glyph
            name="refresh"
            style={{ animation: pf.refreshSpin ?? undefined, color: pf.refreshColor ?? undefined }}
          />{" "}
          Rebuild
        </button>
      </header>
      {pf.loadingPanel && (
        <section className="zuvo-pf-panel" aria-label="Performance summary">
          <h2>{pf.loadingPanel.title}</h2>
          <p>{pf.loadingPanel.body}</p>
        </section>
      )}
      {pf.empty && (
        <section className="zuvo-pf-panel">
          <Glyph name={pf.empty.icon} style={{ color: pf.empty.iconColor }} />
          <h2>{pf.empty.title}</h2>
          <p>{pf.empty.body}</p>
          <p className="zuvo-pf-note">{pf.empty.note}</p>
          <button type="button" onClick={pf.onRefresh}>
            {pf.empty.button}
          </button>
        </section>
      )}
      {pf.data && <Data pf={pf} data={pf.data} />}
    </div>
  );
}

export function PerformancePage({ vm }: PageProps) {
  return vm.pf ? <PerformanceScreen pf={vm.pf} /> : null;
}
