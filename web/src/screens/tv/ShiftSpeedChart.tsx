import { useLayoutEffect, useRef, useState } from "react";
import { HOUR_MS, MINUTE_MS } from "../../runtime/time";
import { linePaths, OFFLINE_FILL, STOP_FILL } from "../../workspace/shared/speedReading";
import { clockTime } from "../../workspace/shared/viewText";
import {
  readShiftSpeedChart,
  type ChartBand,
  type ChartReading,
  type ShiftSpeedChartModel,
} from "./shiftSpeedChartModel";

const DEFAULT_BOX = { width: 900, height: 260 };
const ROLL_FILL = "rgba(34,211,238,.14)";
const BAND_FILLS: Readonly<Record<ChartBand["kind"], string>> = {
  fault: STOP_FILL,
  roll: ROLL_FILL,
  quiet: OFFLINE_FILL,
};

function useBoxSize(box: React.RefObject<HTMLDivElement | null>) {
  const [size, setSize] = useState(DEFAULT_BOX);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver !== "function") return undefined;
    const observer = new ResizeObserver(([entry]) => {
      const { width, height } = entry.contentRect;
      if (width > 0 && height > 0) setSize({ width, height });
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [box]);
  return size;
}

function timeLeftText(ms: number): string {
  const minutes = Math.floor(ms / MINUTE_MS);
  return `${Math.floor(minutes / 60)}h ${String(minutes % 60).padStart(2, "0")}m of the shift to go`;
}

export function ShiftSpeedChart({
  model,
  onReading,
}: {
  model: ShiftSpeedChartModel;
  onReading: (reading: ChartReading | null) => void;
}) {
  const box = useRef<HTMLDivElement>(null);
  const { width, height } = useBoxSize(box);
  const [reading, setReading] = useState<ChartReading | null>(null);
  const left = 46;
  const right = width - 92;
  const top = 14;
  const bottom = height - 28;
  const span = model.endMs - model.startMs;
  const x = (ts: number) => left + ((ts - model.startMs) / span) * (right - left);
  const y = (rpm: number) => bottom - (Math.min(rpm, model.top) / model.top) * (bottom - top);
  const points = model.runs.flatMap((run) =>
    run.map((sample, i) => ({ x: x(sample.ts), y: y(sample.rpm ?? 0), breaks: i === 0 })),
  );
  const paths = linePaths(points, bottom);
  const grid = Array.from({ length: model.top / model.step + 1 }, (_, i) => i * model.step);
  const hourPx = ((right - left) * HOUR_MS) / span;
  const every = hourPx < 64 ? 2 * HOUR_MS : HOUR_MS;
  const firstHour = Math.ceil(model.startMs / HOUR_MS) * HOUR_MS;
  const ticks: number[] = [];
  for (let t = firstHour; t <= model.endMs; t += every) ticks.push(t);
  const leftMs = model.endMs - model.nowMs;
  const showLeft = leftMs > 20 * MINUTE_MS && leftMs > 0.12 * span;

  const readAt = (clientX: number) => {
    const rect = box.current?.getBoundingClientRect();
    if (!rect) return;
    const at = model.startMs + ((clientX - rect.left - left) / (right - left)) * span;
    const next = readShiftSpeedChart(model, at);
    setReading(next);
    onReading(next);
  };
  const clear = () => {
    setReading(null);
    onReading(null);
  };
  const bands = [...model.bands, ...model.seams.map((s) => ({ ...s, kind: "seam" as const }))];
  return (
    <div
      ref={box}
      className="tvd-chart"
      onPointerDown={(event) => readAt(event.clientX)}
      onPointerMove={(event) => readAt(event.clientX)}
      onPointerLeave={clear}
      onPointerCancel={clear}
    >
      {bands.map((band, i) => (
        <span
          key={i}
          className={`tvd-band tvd-band-${band.kind}`}
          title={band.text}
          style={{
            left: x(band.startMs),
            width: Math.max(2, x(band.endMs) - x(band.startMs)),
            top,
            height: bottom - top,
            background: band.kind === "seam" ? "transparent" : BAND_FILLS[band.kind],
          }}
        />
      ))}
      <svg width={width} height={height} role="img" aria-label="Speed through this shift">
        <defs>
          <linearGradient id="tvd-area" x1="0" y1="0" x2="0" y2="1">
            <stop offset="0" stopColor="var(--cy)" stopOpacity="0.35" />
            <stop offset="1" stopColor="var(--cy)" stopOpacity="0" />
          </linearGradient>
        </defs>
        {grid.map((rpm) => (
          <g key={rpm} className="tvd-grid">
            <line x1={left} x2={right} y1={y(rpm)} y2={y(rpm)} />
            <text x={left - 6} y={y(rpm) + 4} textAnchor="end">
              {rpm}
            </text>
          </g>
        ))}
        {ticks.map((t) => (
          <text key={t} className="tvd-tick" x={x(t)} y={height - 8} textAnchor="middle">
            {clockTime(t).replace(":00", "")}
          </text>
        ))}
        {showLeft && (
          <text
            className="tvd-left"
            x={(x(model.nowMs) + right) / 2}
            y={(top + bottom) / 2}
            textAnchor="middle"
          >
            {timeLeftText(leftMs)}
          </text>
        )}
        {model.desiredRpm !== null && (
          <g className="tvd-desired">
            <line x1={left} x2={right} y1={y(model.desiredRpm)} y2={y(model.desiredRpm)} />
            <text x={right + 6} y={y(model.desiredRpm) + 4}>
              {`Desired ${model.desiredRpm}`}
            </text>
          </g>
        )}
        <path className="tvd-area" d={paths.area} fill="url(#tvd-area)" />
        <path className="tvd-line" d={paths.line} />
        {model.live && (
          <g className="tvd-pen">
            <circle cx={x(model.live.ts)} cy={y(model.live.rpm ?? 0)} r="10" />
            <circle cx={x(model.live.ts)} cy={y(model.live.rpm ?? 0)} r="6" />
          </g>
        )}
        {reading && (
          <line
            className="tvd-cross"
            x1={x(reading.timeMs)}
            x2={x(reading.timeMs)}
            y1={top}
            y2={bottom}
          />
        )}
      </svg>
    </div>
  );
}
