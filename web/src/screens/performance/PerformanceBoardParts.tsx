// Pieces the Machine Health, Insights and Shift Board pages draw alike.
import type { ReactNode } from "react";
import { Glyph } from "../../workspace/shared/screenControls";
import type { BoardTile } from "./boardTile";
import "./machineHealth.css";

export function Tiles({ tiles }: { tiles: readonly BoardTile[] }) {
  return (
    <div className="zuvo-board-tiles">
      {tiles.map((tile) => (
        <div key={tile.label} className="zuvo-board-tile" aria-busy={tile.loading}>
          <div className="zuvo-board-kicker">
            <Glyph name={tile.icon} style={{ color: tile.ink }} /> {tile.label}
          </div>
          {tile.loading ? (
            <span className="zuvo-skeleton zuvo-board-value-skeleton" />
          ) : (
            <strong className="zuvo-board-value" style={{ color: tile.ink }}>
              {tile.value}
            </strong>
          )}
          <div className="zuvo-board-sub">{tile.sub}</div>
        </div>
      ))}
    </div>
  );
}

/** A titled card; while `loading` it says `loadingText` to a screen reader. */
export function BoardCard(props: {
  title: string;
  kicker?: string;
  loading?: boolean;
  loadingText?: string;
  className?: string;
  children: ReactNode;
}) {
  return (
    <section className={`zuvo-board-card ${props.className ?? ""}`} aria-busy={props.loading}>
      <header className="zuvo-board-card-head">
        <h2>{props.title}</h2>
        {props.kicker && <span className="zuvo-board-kicker">{props.kicker}</span>}
      </header>
      {props.loading ? (
        <div role="status" className="zuvo-board-loading">
          <span className="zuvo-sr-only">{props.loadingText}</span>
          <span className="zuvo-skeleton zuvo-board-row-skeleton" />
          <span className="zuvo-skeleton zuvo-board-row-skeleton" />
        </div>
      ) : (
        props.children
      )}
    </section>
  );
}

export function EmptyNote({ text }: { text: string }) {
  return (
    <p className="zuvo-board-empty">
      <Glyph name="info" /> {text}
    </p>
  );
}
