import type { AlertRowView } from "./alertsModel";
import { Glyph } from "../../workspace/shared/screenControls";
import type { PageProps } from "../../workspace/viewModel/types";
import "./alertsPage.css";

function Skeleton({ wide }: { wide?: boolean }) {
  return <span className={`zuvo-skel zuvo-al-skel${wide ? " zuvo-al-skel-wide" : ""}`} />;
}

function AlertRow({ row }: { row: AlertRowView }) {
  return (
    <article className="zuvo-al-row" data-testid="alert-row" style={{ opacity: row.opacity }}>
      <div className="zuvo-al-when">
        <span className="zuvo-al-time">{row.time}</span>
        <span className="zuvo-al-ago">{row.ago}</span>
      </div>
      <div className="zuvo-al-rail">
        <span className="zuvo-al-dot" style={{ background: row.dotInk }} />
      </div>
      <div className="zuvo-al-main">
        <div className="zuvo-al-head">
          <span className="zuvo-al-title">{row.title}</span>
          {row.sev && (
            <span className="zuvo-al-chip" style={{ color: row.sevInk, background: row.sevBg }}>
              {row.sev}
            </span>
          )}
          <span className="zuvo-al-kind" style={{ color: row.catInk }}>
            {row.cat}
          </span>
          {row.repeat && (
            <span className="zuvo-al-chip zuvo-al-repeat" title={row.repeatNote ?? undefined}>
              {row.repeat}
            </span>
          )}
          <span className="zuvo-al-state" style={{ color: row.stateInk }}>
            {row.state}
          </span>
        </div>
        {row.body && <p className="zuvo-al-body">{row.body}</p>}
        {row.todo && <p className="zuvo-al-todo">{row.todo}</p>}
        {row.repeatNote && <p className="zuvo-al-note">{row.repeatNote}</p>}
        {row.took && <p className="zuvo-al-took">{row.took}</p>}
        {row.snoozeNote && <p className="zuvo-al-note">{row.snoozeNote}</p>}
        <div className="zuvo-al-buttons">
          {row.canOpen && (
            <button type="button" onClick={row.openMachine}>
              Open machine
            </button>
          )}
          {row.extra && (
            <button type="button" onClick={row.extra.run}>
              {row.extra.label}
            </button>
          )}
          {row.snoozes.map((snooze) => (
            <button key={snooze.label} type="button" onClick={snooze.run}>
              {snooze.label}
            </button>
          ))}
          <button type="button" onClick={row.toggle}>
            {row.archiveLabel}
          </button>
          {row.hasEvidence && (
            <button type="button" className="zuvo-al-why" onClick={row.toggleWhy}>
              {row.whyLabel}
            </button>
          )}
        </div>
        {row.evidence && (
          <div className="zuvo-al-evidence">
            <span className="zuvo-al-caption">WHAT WAS MEASURED</span>
            <ul>
              {row.evidence.map((line, i) => (
                <li key={i}>{line}</li>
              ))}
            </ul>
          </div>
        )}
      </div>
    </article>
  );
}

/** The Faults & Alerts screen: the shelf of scopes and tabs, and the feed. */
export function AlertsPage({ vm }: PageProps) {
  const al = vm.al;
  if (!al) return <div className="zuvo-page" />;
  return (
    <div className="zuvo-page zuvo-al-page" data-screen="alerts" data-testid="alerts-page">
      <aside className="zuvo-al-shelf" data-tour="alerts-shelf">
        <span className="zuvo-al-caption">SIGNAL FEED</span>
        <div className="zuvo-al-unread">
          {al.loading ? <Skeleton /> : <span className="zuvo-al-figure">{al.unread}</span>}
          <span className="zuvo-al-caption">UNREAD</span>
        </div>
        <button
          type="button"
          className="zuvo-al-readall"
          disabled={!al.canReadAll}
          onClick={al.readAll}
        >
          <Glyph name="done_all" /> {al.readAllLabel}
        </button>
        <div className="zuvo-al-scopes" role="group" aria-label="Which alerts">
          {al.scopes.map((scope) => (
            <button
              key={scope.key}
              type="button"
              aria-pressed={scope.active}
              className={scope.active ? "zuvo-al-on" : undefined}
              onClick={scope.select}
            >
              <Glyph name={scope.icon} /> {scope.label}
            </button>
          ))}
        </div>
        <hr className="zuvo-al-rule" />
        <div className="zuvo-al-tabs" role="tablist">
          {al.cats.map((cat) => (
            <button
              key={cat.key}
              type="button"
              role="tab"
              aria-selected={cat.active}
              data-tab={cat.key}
              className={cat.active ? "zuvo-al-on" : undefined}
              onClick={cat.select}
            >
              <Glyph name={cat.icon} />
              <span className="zuvo-al-tab-label">{cat.label}</span>
              {al.loading ? <Skeleton /> : <span className="zuvo-al-count">{cat.count}</span>}
            </button>
          ))}
        </div>
      </aside>
      <section className="zuvo-al-feed" data-tour="alerts-feed">
        {al.empty && <p className="zuvo-al-empty">{al.emptyText}</p>}
        <p className="zuvo-al-coverage" style={{ color: al.coverageInk }}>
          <Glyph name="visibility" /> {al.coverage}
        </p>
        {al.hasWeek && (
          <div className="zuvo-al-week">
            <span className="zuvo-al-caption">THIS WEEK</span>
            <p>{al.week}</p>
            {al.hasTune && <p style={{ color: "var(--stop)" }}>{al.tune}</p>}
          </div>
        )}
        {al.loading && (
          <div role="status" aria-label="Loading alerts">
            {al.skeletonRows.map((i) => (
              <div key={i} className="zuvo-al-row">
                <Skeleton wide />
              </div>
            ))}
          </div>
        )}
        {al.rows.map((row) => (
          <AlertRow key={row.key} row={row} />
        ))}
      </section>
    </div>
  );
}
