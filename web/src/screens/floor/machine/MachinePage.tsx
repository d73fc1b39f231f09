import type { PageProps } from "../../../workspace/viewModel/types";
import type { MachineDetailModel, StatTile } from "./machineDetailModel";
import { MachinePicker } from "./MachinePicker";
import { SpeedChartPanel } from "../chart/SpeedChartPanel";
import type { ShiftCounterCard } from "./shiftCounterCards";
import { LOADING_STOP_HISTORY, type OfflineRow, type StopReasonRow } from "./stopReasonRail";
import "./machinePage.css";

export const MACHINE_PICKER_SLOT_ID = "zuvo-machine-picker-slot";

function Skeleton({ label }: { label: string }) {
  return <span className="zuvo-skel zuvo-md-skel" role="status" aria-label={`Loading ${label}`} />;
}

function Tile({ tile }: { tile: StatTile }) {
  const body = (
    <>
      <span className="zuvo-md-tile-label">{tile.label}</span>
      {tile.loading ? (
        <Skeleton label={tile.label} />
      ) : (
        <span className="zuvo-md-tile-value" style={{ color: tile.ink }}>
          {tile.value}
        </span>
      )}
      {tile.sub && <span className="zuvo-md-tile-sub">{tile.sub}</span>}
    </>
  );
  return tile.open ? (
    <button type="button" className="zuvo-md-tile" title={tile.hint} onClick={tile.open}>
      {body}
    </button>
  ) : (
    <div className="zuvo-md-tile" title={tile.hint}>
      {body}
    </div>
  );
}

function CounterCard({ card }: { card: ShiftCounterCard }) {
  const body = (
    <>
      <span className="zuvo-md-counter-label">{card.label}</span>
      <span className="zuvo-md-counter-window">{card.window}</span>
      {card.loading ? (
        <Skeleton label={card.label} />
      ) : (
        <span className="zuvo-md-counter-value">{card.value}</span>
      )}
      {card.note && <span className="zuvo-md-counter-note">{card.note}</span>}
    </>
  );
  return card.retry ? (
    <button type="button" className="zuvo-md-counter" data-counter={card.key} onClick={card.retry}>
      {body}
    </button>
  ) : (
    <div className="zuvo-md-counter" data-counter={card.key}>
      {body}
    </div>
  );
}

function LiveTag({ tag }: { tag: string }) {
  return (
    <span className="zuvo-md-reason-live">
      <span className="zuvo-md-reason-dot" aria-hidden="true" />
      {tag}
    </span>
  );
}

function ReasonRow({ row }: { row: StopReasonRow }) {
  return (
    <button
      type="button"
      className="zuvo-md-reason"
      data-reason={row.key}
      title={row.tip}
      onClick={row.open}
    >
      <span className="zuvo-md-reason-label">{row.label}</span>
      {row.tag && <LiveTag tag={row.tag} />}
      <span className="zuvo-md-reason-count">{row.count}</span>
      <span className="zuvo-md-reason-bar">
        <span style={{ width: row.width, background: row.fill }} />
      </span>
    </button>
  );
}

function OfflineReasonRow({ row }: { row: OfflineRow }) {
  return (
    <button
      type="button"
      className="zuvo-md-reason zuvo-md-offline"
      data-reason="offline"
      title={row.tip}
      onClick={row.open}
    >
      <span className="zuvo-md-reason-label">Offline</span>
      {row.live && <LiveTag tag="NOW" />}
      <span className="zuvo-md-reason-count">{row.count}</span>
      {row.sub && <span className="zuvo-md-reason-sub">{row.sub}</span>}
    </button>
  );
}

function ReasonRail({ md }: { md: MachineDetailModel }) {
  if (md.reasonsFailed) return <div className="zuvo-md-note">{md.reasonsError}</div>;
  if (md.reasonsLoading)
    return (
      <div className="zuvo-md-rail" role="status" aria-label={LOADING_STOP_HISTORY}>
        {Array.from({ length: md.reasonSkeletons }, (_, i) => (
          <span key={i} className="zuvo-skel zuvo-md-reason-skel" />
        ))}
      </div>
    );
  return (
    <div className="zuvo-md-rail">
      {md.reasonRail.map((row) => (
        <ReasonRow key={row.key} row={row} />
      ))}
    </div>
  );
}

interface RingProps {
  r: number;
  width: number;
  dash: string;
  track?: boolean;
  stroke?: string;
  cap?: "round" | "butt";
}

/** One ring of the dial, centred in its 230 px box. */
function Ring({ r, width, dash, track, stroke, cap }: RingProps) {
  return (
    <circle
      cx="115"
      cy="115"
      r={r}
      strokeWidth={width}
      className={track ? "zuvo-md-track" : undefined}
      stroke={stroke}
      strokeDasharray={dash}
      strokeLinecap={cap}
    />
  );
}

function Dial({ md }: { md: MachineDetailModel }) {
  return (
    <div className="zuvo-md-dial">
      <svg width="230" height="230" viewBox="0 0 230 230" aria-hidden="true">
        <defs>
          <linearGradient id="zuvo-md-rpm" x1="0" y1="0" x2="1" y2="1">
            <stop offset="0" stopColor="var(--cy)" />
            <stop offset="1" stopColor="var(--ind)" />
          </linearGradient>
          <linearGradient id="zuvo-md-roll" x1="0" y1="0" x2="1" y2="1">
            <stop offset="0" stopColor="#f59e0b" />
            <stop offset="1" stopColor="#eab308" />
          </linearGradient>
        </defs>
        <g transform="rotate(135 115 115)" fill="none">
          <Ring r={96} width={15} track dash="452 603" />
          <Ring r={96} width={15} stroke="url(#zuvo-md-rpm)" dash={md.rpmDash} cap={md.rpmCap} />
          {md.hasPeak && <Ring r={96} width={15} stroke={md.peakInk} dash={md.peakDash} />}
          <Ring r={72} width={9} track dash="339 452" />
          <Ring r={72} width={9} stroke="url(#zuvo-md-roll)" dash={md.rollDash} cap={md.rollCap} />
        </g>
      </svg>
      <div className="zuvo-md-dial-text">
        <span className="zuvo-md-rpm" data-testid="machine-rpm">
          {md.rpm}
        </span>
        <span className="zuvo-md-rpm-unit">RPM</span>
        {md.rpmNote && <span className="zuvo-md-rpm-note">{md.rpmNote}</span>}
      </div>
      <div
        className="zuvo-md-max"
        title={md.maxHint}
        style={{ color: md.lastKnown ? "var(--ink3)" : undefined }}
      >
        {md.maxLabel} {md.maxRpm}
      </div>
      <div className="zuvo-md-legend">
        <span>RPM</span>
        <span>ROLL {md.rollPct}</span>
      </div>
    </div>
  );
}

function LeftStack({ md }: { md: MachineDetailModel }) {
  return (
    <section className="zuvo-md-left" aria-label="Machine now">
      <Dial md={md} />
      <div className="zuvo-md-name-row">
        <h2 className="zuvo-md-name" data-testid="machine-name">
          {md.name}
        </h2>
        {md.rename && (
          <button
            type="button"
            className="zuvo-md-rename"
            aria-label="Rename machine"
            title="Rename machine"
            onClick={md.rename}
          >
            ✎
          </button>
        )}
      </div>
      <div className="zuvo-md-pills">
        <span
          className="zuvo-md-pill"
          data-testid="machine-status"
          style={{ color: md.status_ink, background: md.status_bg }}
        >
          {md.status}
        </span>
        {md.hasState && (
          <span className="zuvo-md-pill" style={{ color: md.state_ink, background: md.state_bg }}>
            {md.state}
          </span>
        )}
        <span className="zuvo-md-chip" style={{ color: md.recordedInk }}>
          {md.recordedLabel}
        </span>
        <span
          className="zuvo-md-chip"
          title="Time since this machine last reported"
          style={{ color: md.lastUpdate_ink }}
        >
          {md.lastUpdate}
        </span>
        <span className="zuvo-md-chip">
          {md.worker.name}
          {md.worker.id && ` ${md.worker.id}`}
        </span>
        {md.setPeak && (
          <button
            type="button"
            className="zuvo-md-chip zuvo-md-peak"
            title="Set the RPM this machine should run at"
            onClick={md.setPeak}
          >
            Desired RPM
          </button>
        )}
      </div>
      <div className="zuvo-md-tiles">
        {md.stats.map((tile) => (
          <Tile key={tile.label} tile={tile} />
        ))}
      </div>
      <div className="zuvo-md-box">
        <div className="zuvo-md-box-title">{md.rollTitle}</div>
        <div className="zuvo-md-box-line">
          <span>{md.rollLeft}</span>
          <span>{md.rollPct}</span>
        </div>
        <div className={md.rollHatched ? "zuvo-md-bar zuvo-md-bar-hatched" : "zuvo-md-bar"}>
          <span style={{ width: md.rollW }} />
        </div>
        {md.rollNote ? (
          <div className="zuvo-md-note">{md.rollNote}</div>
        ) : (
          <div className="zuvo-md-box-line">
            <span>Completing in</span>
            <span data-testid="machine-doff">{md.doffEta}</span>
          </div>
        )}
      </div>
      <div className="zuvo-md-box">
        <div className="zuvo-md-box-title">Efficiency</div>
        {md.clocksLoading ? (
          <Skeleton label="Efficiency" />
        ) : (
          <>
            <div className="zuvo-md-eff" style={{ color: md.effColor }}>
              {md.effPct}
            </div>
            <div className="zuvo-md-box-line">{md.effGrade}</div>
            <div className="zuvo-md-box-line">{md.effRun}</div>
            {md.effCoverage && <div className="zuvo-md-note">{md.effCoverage}</div>}
          </>
        )}
      </div>
      {md.rollComparisonNote && <div className="zuvo-md-note">{md.rollComparisonNote}</div>}
      <div className="zuvo-md-identity" title={md.identityHint}>
        {md.identity}
      </div>
      {(md.hasLinkDetail || md.darkSince) && (
        <div
          className="zuvo-md-link"
          style={{ color: md.lostWhileRunning ? "var(--off)" : undefined }}
        >
          {md.darkSince && <div className="zuvo-md-link-since">{md.darkSince}</div>}
          {md.hasLinkDetail && <div className="zuvo-md-note">{md.linkDetail}</div>}
        </div>
      )}
      {md.hasBackNote && (
        <div className="zuvo-md-back-after" role="status">
          {md.backNote}
        </div>
      )}
    </section>
  );
}

function RightStack({ md }: { md: MachineDetailModel }) {
  return (
    <section className="zuvo-md-right" aria-label="This shift">
      <h3 className="zuvo-md-heading">
        Where the shift went <span className="zuvo-md-sub">{md.shiftLabel}</span>
      </h3>
      <div className="zuvo-md-ledger">
        {md.ledger.map((segment) => (
          <span
            key={segment.key}
            title={segment.tip}
            style={{ width: segment.width, background: segment.color }}
          />
        ))}
      </div>
      <div className="zuvo-md-ledger-legend">
        {md.ledger.map((segment) => (
          <span key={segment.key}>
            {segment.title} {segment.value}
          </span>
        ))}
      </div>
      {md.hasSpeedLoss && <div className="zuvo-md-note">{md.speedLossNote}</div>}
      <div className="zuvo-md-counters" aria-label="Shift counters">
        {md.shiftCounters.map((card) => (
          <CounterCard key={card.key} card={card} />
        ))}
      </div>
      <div className="zuvo-md-maint">
        <span>{md.maintText}</span>
        {md.openMaintenance && (
          <button type="button" onClick={md.openMaintenance}>
            Maintenance
          </button>
        )}
      </div>
      <h3 className="zuvo-md-heading">
        Why it stopped <span className="zuvo-md-sub">TAP FOR TIMELINE</span>
      </h3>
      <div className="zuvo-md-sub">{md.reasonHeader}</div>
      <ReasonRail md={md} />
      {md.offline && <OfflineReasonRow row={md.offline} />}
    </section>
  );
}

/** The machine screen, drawn from the view model's machine region. */
export function MachinePage({ vm }: PageProps) {
  const md = vm.md;
  if (!md) return <div className="zuvo-page" />;
  return (
    <div className="zuvo-page zuvo-page-scrolls zuvo-machine-page" data-screen={md.screenKey}>
      <header className="zuvo-md-header">
        <button type="button" className="zuvo-md-back" title={md.back.tip} onClick={md.back.go}>
          ‹ {md.back.label}
        </button>
        <span className="zuvo-md-title">MACHINE</span>
        <div id={MACHINE_PICKER_SLOT_ID} />
        <span className="zuvo-md-window" data-testid="machine-window">
          {md.windowLabel}
        </span>
      </header>
      <MachinePicker slotId={MACHINE_PICKER_SLOT_ID} rows={md.picker} />
      {md.ccf && (
        <div className="zuvo-md-banner" role="alert">
          <strong>CONTROL CARD FAILURE</strong>
          <span>{md.ccfText}</span>
          {md.ccfInputs.map((name) => (
            <span key={name} className="zuvo-md-chip">
              {name}
            </span>
          ))}
        </div>
      )}
      {md.hasSpeedSensorWarning && (
        <div className="zuvo-md-banner" role="alert">
          <strong>SPEED SENSOR NEEDS ATTENTION</strong>
          <span>{md.speedSensorWarning}</span>
        </div>
      )}
      <div className="zuvo-md-body">
        <LeftStack md={md} />
        <RightStack md={md} />
      </div>
      {md.chart ? (
        <SpeedChartPanel chart={md.chart} />
      ) : (
        <section className="zuvo-md-chart" aria-label="Speed history">
          <h3 className="zuvo-md-heading">Speed history</h3>
          <div className="zuvo-md-sub">{md.chartText}</div>
        </section>
      )}
    </div>
  );
}
