import { ringDashArray } from "../../workspace/shared/viewText";

/** An efficiency ring stroked with its grade band's gradient; the track alone while loading. */
export function TvGradeRing({
  size,
  radius,
  pct,
  band,
  loading = false,
}: {
  size: number;
  radius: number;
  pct: number | null;
  band: number;
  loading?: boolean;
}) {
  const ring = ringDashArray(pct ?? 0, radius);
  const c = size / 2;
  return (
    <svg viewBox={`0 0 ${size} ${size}`} aria-hidden="true">
      <circle className="tv-ring-track" cx={c} cy={c} r={radius} />
      {!loading && (
        <circle
          className="tv-ring-arc"
          cx={c}
          cy={c}
          r={radius}
          stroke={`url(#tv-grade-${band})`}
          strokeDasharray={ring.dashArray}
          strokeLinecap={ring.lineCap}
        />
      )}
    </svg>
  );
}
