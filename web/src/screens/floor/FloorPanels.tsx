import { memo } from "react";
import type { FloorTile, FloorTileSize, NeedsYouNowRow } from "./floorTiles";
import type { LiveAndMachinesRegion } from "./liveAndMachinesRegion";

const CARDS_LINK_TIP = "Open every machine's full card";

export function FleetToolbar({ floor }: { floor: LiveAndMachinesRegion }) {
  return (
    <div className="zuvo-fleet-toolbar">
      <h2 className="zuvo-fleet-title">
        Machines <span className="zuvo-fleet-note">{floor.searchNote}</span>
      </h2>
      <label className="zuvo-fleet-search" data-elev="in">
        <span className="ms" aria-hidden="true">
          search
        </span>
        <span className="zuvo-sr-only">Search machines</span>
        <input
          type="search"
          aria-label="Search machines"
          placeholder="Search machines…"
          value={floor.fleetQuery}
          onChange={(event) => floor.onFleetQuery(event.target.value)}
        />
        {floor.fleetQuery !== "" && (
          <button
            type="button"
            className="zuvo-fleet-clear"
            aria-label="Clear the search"
            title="Clear the search"
            onClick={floor.clearFleetQuery}
          >
            <span className="ms" aria-hidden="true">
              close
            </span>
          </button>
        )}
      </label>
      <button
        type="button"
        className="zuvo-fleet-button"
        data-elev="raise"
        title="Review every machine's desired RPM in one screen"
        onClick={floor.openBestSpeeds}
      >
        <span className="ms" aria-hidden="true">
          speed
        </span>
        Desired RPM
      </button>
      <span
        className="zuvo-fleet-hint"
        title="Drag a machine card to move it. On a touch screen, press and hold it first. Esc while dragging puts it back."
      >
        <span className="ms" aria-hidden="true">
          drag_indicator
        </span>
        Drag to reorder
      </span>
    </div>
  );
}

function NeedsRow({ row }: { row: NeedsYouNowRow }) {
  return (
    <li>
      <button type="button" className="zuvo-needs-row" title={row.title} onClick={row.go}>
        <span className="ms zuvo-needs-icon" aria-hidden="true" style={{ color: row.ink }}>
          {row.icon}
        </span>
        <span className="zuvo-needs-text">
          <span className="zuvo-needs-name">{row.name}</span>
          <span className="zuvo-needs-reason">{row.reason}</span>
        </span>
        <span className="zuvo-chip" style={{ color: row.ink, background: row.bg }}>
          {row.word}
        </span>
      </button>
    </li>
  );
}

export function NeedsYouNowPanel({ floor }: { floor: LiveAndMachinesRegion }) {
  return (
    <section
      className="zuvo-floor-panel zuvo-needs-now"
      data-elev="raise"
      aria-labelledby="zuvo-needs-now-title"
    >
      <h2 id="zuvo-needs-now-title" className="zuvo-panel-title">
        NEEDS YOU NOW
      </h2>
      {floor.needsNowEmpty && (
        <p className="zuvo-needs-empty" role="status">
          <span className="ms" aria-hidden="true">
            check_circle
          </span>
          {floor.needsNowEmpty}
        </p>
      )}
      {floor.needsNow.length > 0 && (
        <ol className="zuvo-needs-list">
          {floor.needsNow.map((row) => (
            <NeedsRow key={row.key} row={row} />
          ))}
        </ol>
      )}
      {floor.needsNowMore && (
        <button
          type="button"
          className="zuvo-link"
          title={CARDS_LINK_TIP}
          onClick={floor.openFleet}
        >
          {floor.needsNowMore}
        </button>
      )}
    </section>
  );
}

const Tile = memo(function Tile({ tile, size }: { tile: FloorTile; size: FloorTileSize }) {
  return (
    <button
      type="button"
      className="zuvo-floor-tile"
      data-elev="raise"
      title={tile.title}
      aria-label={tile.title}
      onClick={tile.go}
      style={{ minHeight: size.minHeight, padding: size.padding }}
    >
      <span className="zuvo-floor-tile-name" style={{ fontSize: size.nameSize }}>
        <span className="zuvo-floor-tile-label">{tile.name}</span>
        {tile.sensor && (
          <span className="ms zuvo-floor-tile-sensor" aria-hidden="true">
            sensors
          </span>
        )}
      </span>
      <span
        className="zuvo-floor-tile-word"
        style={{ fontSize: size.wordSize, color: tile.ink, background: tile.bg }}
      >
        {tile.word}
      </span>
    </button>
  );
});

export function FloorMapPanel({ floor }: { floor: LiveAndMachinesRegion }) {
  const size = floor.floorSize;
  return (
    <section
      className="zuvo-floor-panel zuvo-floor"
      data-elev="raise"
      aria-labelledby="zuvo-floor-title"
    >
      <header className="zuvo-panel-head">
        <h2 id="zuvo-floor-title" className="zuvo-panel-title">
          THE FLOOR
        </h2>
        <span className="zuvo-panel-note">{floor.floorNote}</span>
        <button
          type="button"
          className="zuvo-link"
          title={CARDS_LINK_TIP}
          onClick={floor.openFleet}
        >
          Machine cards
        </button>
      </header>
      {floor.liveEmpty && (
        <p className="zuvo-floor-status" role="status">
          {floor.liveEmpty}
        </p>
      )}
      {floor.floorEmpty && <p className="zuvo-floor-status">{floor.floorEmpty}</p>}
      {(floor.floorMap.length > 0 || floor.connectingTiles.length > 0) && (
        <div className="zuvo-floor-map" style={{ gridTemplateColumns: size.columns }}>
          {floor.connectingTiles.map(([first, second], i) => (
            <span
              key={`wait-${i}`}
              className="zuvo-floor-tile"
              aria-hidden="true"
              style={{ minHeight: size.minHeight, padding: size.padding }}
            >
              <span className="zuvo-skel zuvo-skel-bar" style={{ width: `${first}%` }} />
              <span className="zuvo-skel zuvo-skel-bar" style={{ width: `${second}%` }} />
            </span>
          ))}
          {floor.floorMap.map((tile) => (
            <Tile key={tile.key} tile={tile} size={size} />
          ))}
        </div>
      )}
    </section>
  );
}
