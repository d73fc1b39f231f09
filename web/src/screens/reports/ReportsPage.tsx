import type { CSSProperties, KeyboardEvent } from "react";
import { Icon } from "../../theme/controls/controls";
import { pressOnce } from "../../theme/controls/pressOnce";
import type { PageProps } from "../../workspace/viewModel/types";
import "./reportsPage.css";

/** Enter and Space run a row drawn as a button that holds another button. */
const keyRun = (run: () => void) => (event: KeyboardEvent) => {
  if (event.target !== event.currentTarget) return;
  if (event.key !== "Enter" && event.key !== " ") return;
  event.preventDefault();
  run();
};

/** The Reports screen: the saved set-ups for one click, then the catalogue. */
export function ReportsPage({ vm }: PageProps) {
  const rp = vm.rp;
  if (!rp) return <div className="zuvo-page" />;
  return (
    <div className="zuvo-page zuvo-reports-page">
      <div className="zuvo-reports-caption">REPORT PRESS</div>
      <h1 className="zuvo-reports-headline">{rp.headline}</h1>
      <p className="zuvo-reports-line">Landscape PDF with ZUVO branding, generated on the server</p>
      <section className="zuvo-reports-setups" style={{ display: rp.setupsDisplay }}>
        <h2>YOUR SAVED SETUPS</h2>
        <div className="zuvo-reports-setup-chips">
          {rp.setups.map((setup) => (
            <div
              key={setup.name}
              className="zuvo-reports-setup-chip"
              role="button"
              tabIndex={0}
              onClick={pressOnce(setup.run)}
              onKeyDown={keyRun(setup.run)}
            >
              <strong>{setup.name}</strong>
              <small>{setup.sub}</small>
              <button
                type="button"
                className="zuvo-reports-setup-remove"
                title="Remove this setup"
                aria-label="Remove this setup"
                onClick={(event) => {
                  event.stopPropagation();
                  setup.remove();
                }}
              >
                <Icon name="close" />
              </button>
            </div>
          ))}
        </div>
      </section>
      <div className="zuvo-reports-list" data-tour="reports-list">
        {rp.rows.map((row) => (
          <button
            key={row.title}
            type="button"
            className="zuvo-reports-row"
            onClick={pressOnce(row.go)}
          >
            <span className="zuvo-reports-tile" style={{ color: row.ink }}>
              <Icon name={row.icon} />
            </span>
            <span className="zuvo-reports-row-text">
              <span className="zuvo-reports-row-title">
                {row.title}
                <small style={{ "--row-ink": row.ink } as CSSProperties}>{row.cat}</small>
              </span>
              <span className="zuvo-reports-row-desc">{row.desc}</span>
            </span>
            <span className="zuvo-reports-mode">{row.modeLabel}</span>
            <Icon name="arrow_forward" />
          </button>
        ))}
      </div>
    </div>
  );
}
