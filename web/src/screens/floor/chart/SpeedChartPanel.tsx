// The "Speed history" panel, drawn straight from its model: one SVG in the model's 1000 x 240
// space for the lines, and plain positioned elements for bands, marks and the cursor, so a
// pointer move costs one model build and no layout work of a charting library.
import {
  memo,
  useEffect,
  useMemo,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
} from "react";
import { Icon } from "../../../theme/controls/controls";
import type { ChartPanelModel } from "./chartPanelModel";
import { plotFraction, type PlotPointer } from "./chartView";
import type { ChartCursor, Glyph } from "./speedChartModel";
import "./speedChart.css";

export const READOUT_IDLE_TEXT = "Point at the chart to read any moment";
const CHART_HINT = "Drag across the chart to zoom · double-click to reset";

function pointerOf(event: { clientX: number; currentTarget: Element; button?: number }) {
  const rect = event.currentTarget.getBoundingClientRect();
  const pointer: PlotPointer = { clientX: event.clientX, left: rect.left, width: rect.width };
  if (event.button !== undefined) pointer.button = event.button;
  return pointer;
}

function Rolling({ glyphs, label }: { glyphs: readonly Glyph[]; label: string }) {
  return (
    <span className="zuvo-chart-roll" aria-label={label}>
      {[...glyphs].reverse().map((glyph, i) =>
        glyph.digit ? (
          <span key={i} className="zuvo-chart-digit" aria-hidden="true">
            <span style={{ transform: `translateY(${glyph.y})` }}>
              {"0123456789".split("").map((d) => (
                <span key={d}>{d}</span>
              ))}
            </span>
          </span>
        ) : (
          <span key={i} aria-hidden="true">
            {glyph.ch}
          </span>
        ),
      )}
    </span>
  );
}

function WindowChoice({ chart }: { chart: ChartPanelModel }) {
  const { window } = chart;
  return (
    <div className="zuvo-chart-window">
      <button type="button" title="Pick the day this chart covers" onClick={window.openDay}>
        <Icon name="calendar_today" />
        {window.dayLabel}
      </button>
      <button type="button" title="Pick the shift this chart covers" onClick={window.openShift}>
        <Icon name="schedule" />
        {window.shiftLabel}
      </button>
      {window.showLiveShift && (
        <button type="button" title="Back to the shift running now" onClick={window.liveShift}>
          Live shift
        </button>
      )}
    </div>
  );
}

function Toggles({ chart }: { chart: ChartPanelModel }) {
  return (
    <div className="zuvo-chart-toggles">
      <span className="zuvo-chart-caption">SHOW ON CHART</span>
      {chart.toggles.map((toggle) => (
        <button
          key={toggle.key}
          type="button"
          className="zuvo-chart-toggle"
          data-overlay={toggle.key}
          aria-pressed={toggle.on}
          title={toggle.tip}
          onClick={toggle.toggle}
        >
          <span
            className="zuvo-chart-dot"
            style={{ background: toggle.on ? "var(--cy)" : "transparent" }}
          />
          <Icon name={toggle.icon} />
          {toggle.label}
        </button>
      ))}
    </div>
  );
}

function ExportMenu({ chart }: { chart: ChartPanelModel }) {
  return (
    <div className="zuvo-chart-export">
      <button
        type="button"
        disabled={!chart.controlsEnabled || chart.exportBusy}
        aria-expanded={chart.exportOpen}
        onClick={chart.toggleExport}
      >
        {chart.exportBusy ? (
          <>
            <Icon name="progress_activity" className="zuvo-chart-spin" />
            Drawing…
          </>
        ) : (
          <>
            <Icon name="download" />
            Export
          </>
        )}
      </button>
      {chart.exportOpen && (
        <div className="zuvo-chart-menu" role="menu">
          {chart.exportItems.map((item) => (
            <button key={item.key} type="button" role="menuitem" onClick={item.run}>
              <span>{item.label}</span>
              <span className="zuvo-chart-sub">{item.sub}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

function Controls({ chart }: { chart: ChartPanelModel }) {
  const off = !chart.controlsEnabled;
  return (
    <div className="zuvo-chart-controls">
      <button type="button" disabled={off} onClick={chart.panEarlier}>
        Earlier (←)
      </button>
      <button type="button" disabled={off} onClick={chart.panLater}>
        Later (→)
      </button>
      <button
        type="button"
        disabled={off}
        aria-disabled={!chart.canZoomIn}
        className={chart.canZoomIn ? undefined : "zuvo-chart-limit"}
        title={chart.zoomInTip}
        onClick={chart.zoomIn}
      >
        Zoom in
      </button>
      <button type="button" disabled={off} onClick={chart.zoomOut}>
        Zoom out
      </button>
      <button
        type="button"
        disabled={off}
        className={chart.zoomed ? "zuvo-chart-zoomed" : undefined}
        title="Show the whole shift"
        data-testid="chart-zoom"
        onClick={chart.onReset}
      >
        {chart.zoomLabel}
      </button>
      <ExportMenu chart={chart} />
    </div>
  );
}

/** What a hover leaves as it is: skipped while only the cursor moves. */
const PlotLayers = memo(function PlotLayers({ chart }: { chart: ChartPanelModel }) {
  return (
    <>
      {chart.grid.map((line) => (
        <div key={line.label} className="zuvo-chart-grid" style={{ top: line.top }}>
          <span>{line.label}</span>
        </div>
      ))}
      {chart.bands.map((band, i) => (
        <div
          key={i}
          className="zuvo-chart-band"
          style={{ left: band.left, width: band.width, background: band.fill }}
        />
      ))}
      <svg viewBox="0 0 1000 240" preserveAspectRatio="none" aria-hidden="true">
        <path className="zuvo-chart-area" d={chart.area} />
        {chart.hasRaw && <path className="zuvo-chart-raw" d={chart.rawLine} />}
        <path className="zuvo-chart-line" d={chart.line} />
      </svg>
      {chart.hasAvg && (
        <div className="zuvo-chart-level zuvo-chart-avg" style={{ top: chart.avgTop }}>
          <span>{chart.avgLabel}</span>
        </div>
      )}
      {chart.hasPeak && (
        <div className="zuvo-chart-level zuvo-chart-peak" style={{ top: chart.peakTop }}>
          <span>{chart.peakLabel}</span>
        </div>
      )}
      {chart.hasBestSpeed && (
        <div className="zuvo-chart-level zuvo-chart-best" style={{ top: chart.bestSpeedTop }}>
          <span>{chart.bestSpeedLabel}</span>
        </div>
      )}
      {chart.rollPips.map((pip, i) => (
        <span
          key={`r${i}`}
          className="zuvo-chart-pip zuvo-chart-roll-pip"
          style={{ left: pip.left, color: pip.ink, borderColor: pip.ink }}
          title={pip.tip}
        >
          {pip.label}
        </span>
      ))}
      {chart.faultPips.map((pip, i) => (
        <span
          key={`f${i}`}
          className="zuvo-chart-pip zuvo-chart-fault-pip"
          style={{ left: pip.left, background: pip.ink }}
          title={pip.tip}
        />
      ))}
    </>
  );
});

interface PlotProps {
  chart: ChartPanelModel;
  cursor: ChartCursor;
  /** A plain hover stays in the panel: only a drag changes the workspace's chart state. */
  onHover: (fraction: number | null) => void;
}

function Plot({ chart, cursor, onHover }: PlotProps) {
  const ref = useRef<HTMLDivElement>(null);
  const latest = useRef(chart);
  latest.current = chart;
  const onHoverRef = useRef(onHover);
  onHoverRef.current = onHover;
  // React's wheel listener is passive; this one may keep the page from scrolling.
  useEffect(() => {
    const plot = ref.current;
    if (!plot) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      const rect = plot.getBoundingClientRect();
      latest.current.onWheel(
        { clientX: event.clientX, left: rect.left, width: rect.width },
        { deltaY: event.deltaY, deltaMode: event.deltaMode },
      );
    };
    plot.addEventListener("wheel", onWheel, { passive: false });
    return () => plot.removeEventListener("wheel", onWheel);
  }, []);
  // Moves come faster than frames: one model build per frame is all the eye can see.
  const pending = useRef<{ pointer: PlotPointer; frame: number } | null>(null);
  const flushMove = () => {
    const move = pending.current;
    if (!move) return;
    cancelAnimationFrame(move.frame);
    pending.current = null;
    const now = latest.current;
    if (now.dragging) now.onMove(move.pointer);
    onHoverRef.current(plotFraction(move.pointer));
  };
  useEffect(
    () => () => {
      if (pending.current) cancelAnimationFrame(pending.current.frame);
    },
    [],
  );
  const move = (event: ReactPointerEvent<HTMLDivElement>) => {
    const pointer = pointerOf(event);
    if (pending.current) pending.current.pointer = pointer;
    else pending.current = { pointer, frame: requestAnimationFrame(flushMove) };
  };
  const { selection } = chart;
  const down = (event: ReactPointerEvent<HTMLDivElement>) => {
    flushMove();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    chart.onDown(pointerOf(event));
  };
  const up = () => {
    flushMove();
    chart.onUp();
  };
  const leave = () => {
    if (pending.current) cancelAnimationFrame(pending.current.frame);
    pending.current = null;
    onHover(null);
    chart.onLeave();
  };
  return (
    <div
      ref={ref}
      className="zuvo-chart-plot"
      data-wheel-zoom="true"
      data-testid="chart-plot"
      onPointerMove={move}
      onPointerLeave={leave}
      onPointerDown={down}
      onPointerUp={up}
      onDoubleClick={chart.onReset}
    >
      <PlotLayers chart={chart} />
      {chart.showLive && (
        <span className="zuvo-chart-now" style={{ left: chart.liveLeft }}>
          NOW
        </span>
      )}
      {cursor.show && (
        <>
          <div className="zuvo-chart-cursor" style={{ left: cursor.left }} />
          <span
            className="zuvo-chart-cursor-dot"
            style={{ left: cursor.left, top: cursor.dotTop }}
          />
        </>
      )}
      {selection.show && (
        <div
          className="zuvo-chart-selection"
          data-testid="chart-selection"
          style={{ left: selection.left, width: selection.width }}
        >
          <span>{selection.label}</span>
        </div>
      )}
    </div>
  );
}

function Readout({ chart, cursor }: { chart: ChartPanelModel; cursor: ChartCursor }) {
  if (!cursor.show)
    return <div className="zuvo-chart-readout zuvo-chart-idle">{READOUT_IDLE_TEXT}</div>;
  return (
    <div className="zuvo-chart-readout" data-testid="chart-readout">
      <div>
        <span className="zuvo-chart-caption">TIME</span>
        <Rolling glyphs={cursor.timeGlyphs} label={cursor.time} />
        <span className="zuvo-chart-sub">{cursor.date}</span>
      </div>
      <div>
        <span className="zuvo-chart-caption">SPEED</span>
        <Rolling glyphs={cursor.rpmGlyphs} label={cursor.rpm} />
        <span className="zuvo-chart-sub">{chart.unit}</span>
      </div>
      <div>
        <span className="zuvo-chart-caption">STATE</span>
        <span style={{ color: cursor.stateInk }}>{cursor.state}</span>
      </div>
      <div>
        <span className="zuvo-chart-caption">COUNTER</span>
        <Rolling glyphs={cursor.counterGlyphs} label={cursor.counter} />
      </div>
      <div>
        <span className="zuvo-chart-caption">STOP REASONS</span>
        <span>{cursor.faults}</span>
        {cursor.hasNote && <span className="zuvo-chart-sub">{cursor.note}</span>}
      </div>
    </div>
  );
}

function Navigator({ chart }: { chart: ChartPanelModel }) {
  const { nav } = chart;
  return (
    <div className="zuvo-chart-nav-row">
      <span className="zuvo-chart-caption">SHIFT</span>
      <div
        className="zuvo-chart-nav"
        title="The whole shift — click to move the window"
        onClick={(event) => chart.onNavClick(pointerOf(event))}
      >
        <svg viewBox="0 0 1000 46" preserveAspectRatio="none" aria-hidden="true">
          <path className="zuvo-chart-area" d={nav.area} />
          <path className="zuvo-chart-line" d={nav.line} />
        </svg>
        <div className="zuvo-chart-dim" style={{ left: 0, width: nav.left }} />
        <div className="zuvo-chart-dim" style={{ left: nav.right, right: 0 }} />
        {nav.zoomed && (
          <div className="zuvo-chart-nav-view" style={{ left: nav.left, width: nav.width }} />
        )}
      </div>
    </div>
  );
}

export function SpeedChartPanel({ chart }: { chart: ChartPanelModel }) {
  const [hover, setHover] = useState<number | null>(null);
  const { cursorAt } = chart;
  const cursor = useMemo(
    () => (hover === null ? chart.cursor : cursorAt(hover)),
    [hover, cursorAt, chart.cursor],
  );
  return (
    <section className="zuvo-md-chart zuvo-chart" aria-label="Speed history">
      <header className="zuvo-chart-head">
        <h3 className="zuvo-md-heading">
          Speed history{" "}
          <span className="zuvo-md-sub" data-testid="chart-range">
            {chart.rangeLabel}
          </span>
        </h3>
        <WindowChoice chart={chart} />
      </header>
      <Toggles chart={chart} />
      <div className="zuvo-chart-bar">
        <div className="zuvo-chart-legend">
          {chart.legend.map((item) => (
            <span key={item.key}>
              <span className="zuvo-chart-swatch" style={{ background: item.swatch }} />
              {item.label}
            </span>
          ))}
        </div>
        <Controls chart={chart} />
      </div>
      {chart.isLoading ? (
        <div className="zuvo-skel zuvo-chart-skel" role="status" aria-label="Loading RPM history" />
      ) : chart.isBlank ? (
        <div className="zuvo-chart-blank" data-testid="chart-blank">
          <Icon name={chart.blankIcon} />
          <strong>{chart.emptyTitle}</strong>
          <span>{chart.emptyBody}</span>
        </div>
      ) : (
        <>
          <Plot chart={chart} cursor={cursor} onHover={setHover} />
          <div className="zuvo-chart-ticks">
            {chart.ticks.map((tick, i) => (
              <span key={i} style={{ left: tick.left, transform: `translateX(${tick.shift})` }}>
                {tick.label}
              </span>
            ))}
          </div>
          <Readout chart={chart} cursor={cursor} />
          <Navigator chart={chart} />
        </>
      )}
      <div className="zuvo-chart-stats">
        {chart.stats.map((stat) => (
          <div key={stat.label} className="zuvo-md-tile">
            <span className="zuvo-md-tile-label">{stat.label}</span>
            <span className="zuvo-md-tile-value" style={{ color: stat.ink }}>
              {stat.value}
            </span>
            {stat.sub && <span className="zuvo-md-tile-sub">{stat.sub}</span>}
          </div>
        ))}
      </div>
      <div className="zuvo-md-sub">{CHART_HINT}</div>
    </section>
  );
}
