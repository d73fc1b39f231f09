import { memo, useEffect, useRef, useState } from "react";
import { MISSING } from "../../workspace/shared/viewText";
import { TvGradeRing } from "./TvGradeRing";
import type { TvTileTier } from "./tvGrid";
import { TvFigure } from "./TvFigure";
import { tvTileLabel, type TvTile as TvTileModel } from "./tvTiles";

export interface TvTileProps {
  tile: TvTileModel;
  tier: TvTileTier;
  index: number;
  /** The tile the zoomed panel grew from. */
  hero: boolean;
  onOpen: (key: string, box: DOMRect) => void;
}

const numberOf = (text: string) => {
  const value = Number(text.replace(/[,%]/g, ""));
  return text === MISSING || !Number.isFinite(value) ? null : value;
};

function EffRing({ tile }: { tile: TvTileModel }) {
  return (
    <div className="tv-ring">
      <TvGradeRing
        size={100}
        radius={42}
        pct={tile.eff}
        band={tile.effBand}
        loading={tile.effLoading}
      />
      {tile.effLoading ? (
        <span className="tv-skeleton" role="img" aria-label="Loading efficiency" />
      ) : (
        <span className="tv-ring-figure" style={{ color: tile.effInk }}>
          <TvFigure value={tile.eff} text={tile.effWord} decimals={0} suffix="%" />
        </span>
      )}
      <span className="tv-ring-label">EFF</span>
    </div>
  );
}

function Bar({ pct, fill, className }: { pct: number | null; fill: string; className: string }) {
  const width = `${Math.min(100, Math.max(0, pct ?? 0)).toFixed(1)}%`;
  return (
    <span className={`tv-bar ${className}`}>
      <span style={{ width, background: fill }} />
    </span>
  );
}

function TileBody({ tile, tier }: { tile: TvTileModel; tier: TvTileTier }) {
  const rpm = <TvFigure value={numberOf(tile.rpm)} text={tile.rpm} decimals={1} />;
  const dot = <span className="tv-dot" style={{ background: tile.tone }} />;
  if (tier === "full") {
    return (
      <>
        <span className="tv-tile-head">
          <span className="tv-tile-name">{tile.name}</span>
          <span className="tv-pill" style={{ color: tile.tone }}>
            {dot}
            {tile.word}
          </span>
        </span>
        <span className="tv-tile-main">
          <span className="tv-tile-speed">
            <span className="tv-rpm">{rpm}</span>
            <span className="tv-rpm-unit">RPM</span>
            {tile.note && <span className="tv-note">{tile.note}</span>}
          </span>
          <EffRing tile={tile} />
        </span>
        <span className="tv-tile-foot">
          <span className="tv-foot-label">ROLL</span>
          <Bar pct={tile.rollPct} fill="var(--cy)" className="tv-roll-bar" />
          <span className="tv-roll-pct">{tile.rollWord}</span>
          <span className="tv-counter">{tile.counter}</span>
        </span>
      </>
    );
  }
  return (
    <>
      <span className="tv-tile-head">
        {dot}
        <span className="tv-tile-name">{tile.name}</span>
      </span>
      <span className="tv-tile-speed">
        <span className="tv-rpm">{rpm}</span>
        {tier === "middle" && <span className="tv-rpm-unit">RPM</span>}
      </span>
      <span className="tv-tile-foot">
        <Bar pct={tile.eff} fill={tile.effFill} className="tv-eff-bar" />
        {tier === "middle" && (
          <span className="tv-eff-figure" style={{ color: tile.effInk }}>
            {tile.effWord}
          </span>
        )}
      </span>
    </>
  );
}

function TvTileView({ tile, tier, index, hero, onOpen }: TvTileProps) {
  const last = useRef(tile.bucket);
  const [pings, setPings] = useState(0);
  useEffect(() => {
    if (last.current === tile.bucket) return;
    last.current = tile.bucket;
    setPings((n) => n + 1);
  }, [tile.bucket]);
  const label = tvTileLabel(tile);
  return (
    <button
      type="button"
      className={`tv-tile tv-tier-${tier} tv-b-${tile.bucket}${tile.linkDown ? " tv-muted" : ""}${hero ? " tv-hero" : ""}`}
      data-key={tile.key}
      data-index={index}
      title={label}
      aria-label={label}
      onClick={(event) => onOpen(tile.key, event.currentTarget.getBoundingClientRect())}
    >
      {tile.attention && <span className="tv-attention" aria-hidden="true" />}
      {pings > 0 && <span key={pings} className="tv-ping" aria-hidden="true" />}
      <TileBody tile={tile} tier={tier} />
    </button>
  );
}

/** A tile draws again only when its signature, tier, place or hero flag changes. */
export const TvTile = memo(
  TvTileView,
  (a, b) =>
    a.tile.sig === b.tile.sig &&
    a.tier === b.tier &&
    a.index === b.index &&
    a.hero === b.hero &&
    a.onOpen === b.onOpen,
);
