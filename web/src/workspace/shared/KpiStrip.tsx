import type { KpiTile } from "./kpiTiles";
import "./kpiStrip.css";

/** The strip of KPI tiles; on Machines each tile is a toggle button of the filter. */
export function KpiStrip({ tiles }: { tiles: readonly KpiTile[] }) {
  return (
    <div className="zuvo-live-kpis" role="group" aria-label="Machine counts">
      {tiles.map((tile) => (
        <button
          key={tile.key}
          type="button"
          className="zuvo-kpi-tile"
          data-elev="raise"
          data-selected={tile.selected || undefined}
          aria-pressed={tile.pressed}
          title={tile.hint}
          onClick={tile.go}
          style={{
            background: tile.bg,
            boxShadow: tile.shadow,
            opacity: tile.opacity,
            color: tile.ink,
          }}
        >
          <span className="zuvo-kpi-head">
            <span className="ms" aria-hidden="true" style={{ color: tile.color }}>
              {tile.icon}
            </span>
            <span className="zuvo-kpi-label">{tile.label}</span>
            {tile.selected && (
              <span className="zuvo-kpi-check" style={{ color: tile.color }}>
                <span className="ms" aria-hidden="true">
                  check_circle
                </span>
                <span className="zuvo-sr-only">Selected</span>
              </span>
            )}
          </span>
          <span className="zuvo-kpi-value">{tile.value}</span>
          {tile.note && <span className="zuvo-kpi-note">{tile.note}</span>}
        </button>
      ))}
    </div>
  );
}
