// The working window's picture: a sheet being built by small figures, tiles placed, carried,
// rolled and marked. Each moving part loops every 7 s; the style sheet stops it for reduced
// motion and pauses it while the page is hidden.
const TILES = [
  { x: 250, y: 96, delay: 0 },
  { x: 330, y: 96, delay: 1.2 },
  { x: 410, y: 96, delay: 2.4 },
  { x: 250, y: 170, delay: 3.6 },
  { x: 330, y: 170, delay: 4.8 },
];

function Figure({ x, role }: { x: number; role: "carry" | "roll" | "mark" }) {
  return (
    <g className={`report-builder report-builder-${role}`} transform={`translate(${x} 300)`}>
      <circle cx="0" cy="-46" r="9" />
      <path d="M0 -36 L0 -8 M0 -8 L-9 12 M0 -8 L9 12 M0 -28 L-12 -16 M0 -28 L12 -16" />
      {role === "carry" && <rect x="-14" y="-30" width="28" height="16" rx="3" />}
      {role === "roll" && <circle cx="22" cy="6" r="8" />}
      {role === "mark" && <path d="M12 -18 L26 -36" />}
    </g>
  );
}

export function ReportBuilders() {
  return (
    <svg className="report-builders" viewBox="0 0 720 380" aria-hidden="true" focusable="false">
      <rect className="report-builders-sheet" x="220" y="60" width="280" height="220" rx="10" />
      {TILES.map((tile) => (
        <rect
          key={`${tile.x}-${tile.y}`}
          className="report-builders-tile"
          x={tile.x}
          y={tile.y}
          width="64"
          height="56"
          rx="6"
          style={{ animationDelay: `${tile.delay}s` }}
        />
      ))}
      <Figure x={150} role="carry" />
      <Figure x={560} role="roll" />
      <Figure x={620} role="mark" />
    </svg>
  );
}

/** The badge's tick draws itself once. */
export function CheckMark() {
  return (
    <svg className="report-check-mark" viewBox="0 0 52 52" aria-hidden="true" focusable="false">
      <circle cx="26" cy="26" r="24" />
      <path d="M14 27 L22 35 L38 18" />
    </svg>
  );
}
