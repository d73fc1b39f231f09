import { formatShiftTimeLeft, type ShiftInstance } from "../../production/shiftCalendar";
import { clockTimeWithSeconds } from "../../workspace/shared/viewText";
import { formatWeekdayDate } from "../../runtime/format";
import type { FleetBar } from "./tvTiles";

const PRODUCT_NAME = "Zuvo Vizedov Arozov";

export interface TvHeaderProps {
  factoryName: string;
  gatewaysOnline: number;
  gatewaysTotal: number;
  shift: ShiftInstance | undefined;
  nowMs: number;
  bar: FleetBar | null;
}

export function TvHeader({
  factoryName,
  gatewaysOnline,
  gatewaysTotal,
  shift,
  nowMs,
  bar,
}: TvHeaderProps) {
  const live = gatewaysOnline > 0;
  return (
    <header className="tv-header">
      <div className="tv-brand">
        <span className="tv-brand-mark" aria-hidden="true">
          {PRODUCT_NAME[0]}
        </span>
        <span className="tv-brand-text">
          <span className="tv-factory">{factoryName || PRODUCT_NAME}</span>
          <span className="tv-brand-sub">LIVE FLOOR DISPLAY</span>
        </span>
      </div>
      <span
        className={`tv-link ${live ? "tv-link-live" : "tv-link-down"}`}
        title={`${gatewaysOnline} of ${gatewaysTotal} gateways online`}
      >
        {live ? "LIVE" : "LINK DOWN"}
      </span>
      {shift ? (
        <span className="tv-shift" style={{ color: shift.color }}>
          <span className="tv-shift-name">
            {`${shift.name} Shift · ${formatShiftTimeLeft(shift, nowMs)}`}
          </span>
          <span className="tv-shift-window">{shift.window}</span>
        </span>
      ) : (
        <span className="tv-shift tv-shift-none">No shift running</span>
      )}
      <span className="tv-clock">
        <span className="tv-clock-time">{clockTimeWithSeconds(nowMs)}</span>
        <span className="tv-clock-date">{formatWeekdayDate(nowMs)}</span>
      </span>
      {bar && (
        <div className="tv-fleet-bar" role="img" aria-label={bar.label}>
          {bar.segments.map((segment) => (
            <span
              key={segment.bucket}
              className={`tv-fleet-seg tv-seg-${segment.bucket}`}
              style={{ flexGrow: segment.count, background: segment.color }}
            />
          ))}
        </div>
      )}
    </header>
  );
}
