import type { PageProps } from "../../workspace/viewModel/types";
import "./fleetRegister.css";

const HEADS = ["MACHINE", "NODE UID", "HALL", "PANEL", "FIRMWARE", "SIGNAL", "STATUS"];

/** Every claimed node, its panel and firmware; a row opens the machine. */
export function FleetRegisterPage({ vm }: PageProps) {
  const register = vm.register;
  if (!register) return <div className="zuvo-page" />;
  return (
    <div className="zuvo-page zuvo-register-page" data-screen="machines">
      <header className="zuvo-register-head">
        <span className="ms" aria-hidden="true">
          grid_view
        </span>
        <div>
          <h1>Fleet Register</h1>
          <p>Every claimed node, its panel and firmware</p>
        </div>
      </header>
      <div className="zuvo-register-tiles">
        {register.tiles.map((tile) => (
          <div key={tile.label} className="zuvo-register-tile" data-elev="soft">
            <div className="zuvo-register-tile-label">{tile.label}</div>
            <div className="zuvo-register-tile-value" style={{ color: tile.ink }}>
              {tile.value}
            </div>
            <div className="zuvo-register-tile-sub">{tile.sub}</div>
          </div>
        ))}
      </div>
      <div className="zuvo-register-table" role="table" aria-label="Fleet Register">
        <div className="zuvo-register-row zuvo-register-heads" role="row">
          {HEADS.map((head) => (
            <span key={head} role="columnheader">
              {head}
            </span>
          ))}
        </div>
        {register.rows.map((row) => (
          <div
            key={row.key}
            className="zuvo-register-row dcv-h13"
            role="row"
            tabIndex={0}
            onClick={row.open}
            onKeyDown={(e) => {
              if (e.key === "Enter" || e.key === " ") {
                e.preventDefault();
                row.open();
              }
            }}
          >
            <strong role="cell">{row.name}</strong>
            <span role="cell" className="zuvo-register-mono">
              {row.displayId}
            </span>
            <span role="cell">{row.hall}</span>
            <span role="cell">{row.panel}</span>
            <span role="cell">{row.firmware}</span>
            <span role="cell" className="zuvo-register-right">
              {row.signal}
            </span>
            <span role="cell" className="zuvo-register-right" style={{ color: row.statusInk }}>
              {row.status}
            </span>
          </div>
        ))}
      </div>
    </div>
  );
}
