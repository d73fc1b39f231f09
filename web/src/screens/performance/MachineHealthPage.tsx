// The Machine Health screen, drawn from the `intel` region alone.
import { Clickable, Glyph } from "../../workspace/shared/screenControls";
import type { PageProps } from "../../workspace/viewModel/types";
import { FLEET_RING_RADIUS, type HealthRow, type MachineHealthView } from "./machineHealthView";
import { BoardCard, EmptyNote, Tiles } from "./PerformanceBoardParts";

export function MachineHealthPage({ vm }: PageProps) {
  return vm.intel ? <MachineHealthScreen intel={vm.intel} /> : null;
}

function FleetCircle({ intel }: { intel: MachineHealthView }) {
  const size = (FLEET_RING_RADIUS + 8) * 2;
  const centre = size / 2;
  return (
    <section className="zuvo-board-card zuvo-health-fleet" aria-busy={intel.fleetLoading}>
      <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`} aria-hidden="true">
        <circle className="zuvo-board-ring-track" cx={centre} cy={centre} r={FLEET_RING_RADIUS} />
        <circle
          cx={centre}
          cy={centre}
          r={FLEET_RING_RADIUS}
          fill="none"
          stroke={intel.fleetInk}
          strokeWidth={8}
          strokeDasharray={intel.fleetDash}
          transform={`rotate(-90 ${centre} ${centre})`}
        />
      </svg>
      <div>
        <div className="zuvo-board-kicker">HEALTH INDEX</div>
        {intel.fleetLoading ? (
          <span className="zuvo-skeleton zuvo-board-value-skeleton" />
        ) : (
          <strong className="zuvo-health-figure" data-testid="fleet-health">
            {intel.fleetHealth}
          </strong>
        )}
        <div className="zuvo-board-kicker">FLEET CONDITION</div>
        <strong style={{ color: intel.fleetInk }}>{intel.fleetGrade}</strong>
        <p className="zuvo-board-sub">{intel.formula}</p>
        <p className="zuvo-board-sub">{intel.stopsNote}</p>
      </div>
    </section>
  );
}

function WorstRow({ row }: { row: HealthRow }) {
  return (
    <Clickable className="zuvo-health-row" onClick={row.open} title={`Open ${row.name}`}>
      <div className="zuvo-health-row-head">
        <strong>{row.name}</strong>
        <span className="zuvo-board-sub">{row.hall}</span>
        <span className="zuvo-health-score" style={{ color: row.ink }}>
          {row.score} · {row.grade}
        </span>
      </div>
      <span className="zuvo-board-bar">
        <span style={{ width: row.width, background: row.fill }} />
      </span>
      <div className="zuvo-health-parts">
        {row.parts.map((part) => (
          <span key={part.label} className="zuvo-health-part">
            <span className="zuvo-board-kicker">{part.label}</span>
            <span className="zuvo-board-bar zuvo-board-bar-thin">
              <span style={{ width: part.width }} />
            </span>
            <span>{part.text}</span>
          </span>
        ))}
      </div>
    </Clickable>
  );
}

export function MachineHealthScreen({ intel }: { intel: MachineHealthView }) {
  return (
    <div className="zuvo-page zuvo-page-scrolls zuvo-board" data-testid="machine-health">
      <header className="zuvo-board-head">
        <div className="zuvo-board-kicker">PERFORMANCE</div>
        <h1>Machine Health</h1>
      </header>
      <div className="zuvo-board-top">
        <FleetCircle intel={intel} />
        <Tiles tiles={intel.headlines} />
      </div>
      <div className="zuvo-board-columns">
        <BoardCard
          title="Machines needing attention first"
          kicker="RANKED BY HEALTH"
          loading={intel.worstLoading}
          loadingText="Loading machine health"
        >
          {intel.worst.length > 0 ? (
            <div className="zuvo-health-rows">
              {intel.worst.map((row) => (
                <WorstRow key={row.key} row={row} />
              ))}
            </div>
          ) : (
            intel.empty && <EmptyNote text={intel.empty} />
          )}
        </BoardCard>
        <div className="zuvo-board-stack">
          <BoardCard
            title="This week's playbook"
            loading={intel.playbookLoading}
            loadingText="Loading playbook"
          >
            {intel.playbook.length > 0 ? (
              intel.playbook.map((item) => (
                <div key={item.title} className="zuvo-board-item">
                  <Glyph name={item.icon} style={{ color: item.ink }} />
                  <div>
                    <strong>{item.title}</strong>
                    <p>{item.body}</p>
                  </div>
                </div>
              ))
            ) : (
              <EmptyNote text={intel.playbookEmpty} />
            )}
          </BoardCard>
          <BoardCard
            title="Parts forecast"
            kicker="COUNTER VELOCITY"
            loading={intel.partsLoading}
            loadingText="Loading parts forecast"
          >
            {intel.parts.length > 0
              ? intel.parts.map((part) => (
                  <div key={part.id} className="zuvo-board-line">
                    <div>
                      <strong>{part.name}</strong>
                      <span className="zuvo-board-sub">
                        {part.machine} · {part.countsLeft} left
                      </span>
                    </div>
                    <span style={{ color: part.ink }}>{part.eta}</span>
                  </div>
                ))
              : intel.partsEmpty && <EmptyNote text={intel.partsEmpty} />}
          </BoardCard>
        </div>
      </div>
    </div>
  );
}
