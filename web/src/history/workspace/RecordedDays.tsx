// The worker history's chart section: five weeks of days, a week to a row, each day a button
// that opens it when it has hours. recharts loads with this module, so only the history dialog
// pays for it.
import type { KeyboardEvent } from "react";
import { Scatter, ScatterChart, usePlotArea, XAxis, YAxis } from "recharts";
import {
  dayCellBox,
  recordedDayGrid,
  WEEK_DAYS,
  type CalendarDay,
  type DayPoint,
} from "./recordedDays";

const SKELETON_CELLS = 35;
const NO_MARGIN = { top: 0, right: 0, bottom: 0, left: 0 };
const FILL = { width: "100%", height: "100%" };

interface RecordedDaysProps {
  days: readonly CalendarDay[];
  pending: boolean;
  /** The failure sentence, or empty. */
  error: string;
  /** A fixed size for the plot; without it the plot fills its box. */
  size?: { width: number; height: number };
}

export function RecordedDays({ days, pending, error, size }: RecordedDaysProps) {
  return (
    <section className="zuvo-hist-chart" aria-label="Recorded days">
      <div className="zuvo-hist-kicker">RECORDED DAYS</div>
      <h3 className="zuvo-hist-records-heading">Last 5 weeks · hours on machine</h3>
      {pending ? (
        <div className="zuvo-hist-day-skeletons" aria-hidden="true">
          {Array.from({ length: SKELETON_CELLS }, (_, i) => (
            <span key={i} className="zuvo-skel zuvo-hist-day-skeleton" />
          ))}
        </div>
      ) : error ? (
        <p className="zuvo-hist-empty" role="status">
          {error}
        </p>
      ) : (
        <div className="zuvo-hist-plot">
          <DayChart days={days} size={size} />
        </div>
      )}
    </section>
  );
}

function DayChart({ days, size }: Pick<RecordedDaysProps, "days" | "size">) {
  const { points, rows } = recordedDayGrid(days);
  return (
    <ScatterChart
      width={size?.width}
      height={size?.height}
      responsive={size === undefined}
      style={size === undefined ? FILL : undefined}
      margin={NO_MARGIN}
      accessibilityLayer={false}
    >
      <XAxis type="number" dataKey="column" domain={[-0.5, WEEK_DAYS - 0.5]} hide />
      <YAxis type="number" dataKey="row" domain={[-0.5, rows - 0.5]} reversed hide />
      <Scatter
        data={points}
        isAnimationActive={false}
        shape={(props: { cx?: number; cy?: number; payload?: DayPoint }) =>
          props.payload && <DayCell point={props.payload} rows={rows} cx={props.cx} cy={props.cy} />
        }
      />
    </ScatterChart>
  );
}

interface DayCellProps {
  point: DayPoint;
  rows: number;
  cx: number | undefined;
  cy: number | undefined;
}

function DayCell({ point, rows, cx, cy }: DayCellProps) {
  const plot = usePlotArea();
  if (!plot || cx === undefined || cy === undefined) return null;
  const box = dayCellBox(plot, rows, cx, cy);
  const { day } = point;
  const open = day.open;
  const onKeyDown = (event: KeyboardEvent) => {
    if (!open || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    open();
  };
  return (
    <g
      className="zuvo-hist-day"
      data-day={day.dayKey}
      role="button"
      aria-label={day.tip}
      aria-disabled={open ? undefined : true}
      tabIndex={open ? 0 : undefined}
      onClick={open ?? undefined}
      onKeyDown={onKeyDown}
    >
      <title>{day.tip}</title>
      <rect {...box} rx={6} fill={day.bg} />
      <text x={box.x + 5} y={box.y + 12} fill={day.ink} className="zuvo-hist-day-date">
        {day.dayOfMonth}
      </text>
      <text
        x={cx}
        y={box.y + box.height - 6}
        fill={day.ink}
        textAnchor="middle"
        className="zuvo-hist-day-hours"
      >
        {day.hours}
      </text>
    </g>
  );
}
