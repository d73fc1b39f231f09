// The Maintenance screen, drawn from the `maint` region alone; it keeps no state of its own.
import { PartsShelf, ServiceLogSheet } from "./MaintenanceDetails";
import { Clickable, Glyph } from "../../workspace/shared/screenControls";
import type { MaintenanceView } from "./maintenanceView";
import "./maintenance.css";

function SideColumn({ maint }: { maint: MaintenanceView }) {
  return (
    <aside className="zuvo-maint-side" data-tour="maint-side">
      <div className="zuvo-maint-caption">
        SERVICE
        <button type="button" title={maint.refreshTip} onClick={maint.refresh}>
          <Glyph name="refresh" style={{ animation: maint.refreshSpin, color: maint.refreshInk }} />
        </button>
      </div>
      {maint.showLoading ? (
        <div className="zuvo-maint-due">
          <span className="zuvo-skeleton zuvo-maint-due-skeleton" />
        </div>
      ) : (
        <>
          <div className="zuvo-maint-due">
            <span className="zuvo-maint-due-count" style={{ color: maint.dueInk }}>
              {maint.dueCount}
            </span>
            <span>{maint.dueWord}</span>
          </div>
          <div>{maint.armedLine}</div>
        </>
      )}
      {maint.showUnprotected && (
        <div>
          <Glyph name="shield" /> {maint.unprotectedText}
        </div>
      )}
      {maint.showDue && (
        <section>
          <div className="zuvo-maint-caption">DUE NOW</div>
          {maint.dueChips.map((chip, index) => (
            <Clickable
              key={`${chip.name}-${index}`}
              className="zuvo-maint-chip"
              onClick={chip.onClick}
            >
              <Glyph name="priority_high" /> {chip.name} · {chip.machine} · {chip.when}
            </Clickable>
          ))}
        </section>
      )}
      {maint.showUpcoming && (
        <section>
          <div className="zuvo-maint-caption">COMING UP NEXT</div>
          {maint.upcoming.map((entry) => (
            <Clickable
              key={entry.id}
              className="zuvo-maint-upcoming"
              onClick={entry.onClick}
              style={{ animationDelay: `${entry.delayMs}ms` }}
            >
              {entry.name} · {entry.machine} · {entry.left}{" "}
              <span style={{ color: entry.ink }}>{entry.eta}</span>
            </Clickable>
          ))}
        </section>
      )}
      <div className="zuvo-maint-caption">
        MACHINES <span>{maint.machineCount}</span>
      </div>
      {maint.showSearch && (
        <div className="zuvo-search">
          <Glyph name="search" />
          <input
            value={maint.query}
            placeholder="Find a machine"
            onChange={(event) => maint.onQuery(event.target.value)}
          />
          {maint.showClear && (
            <button type="button" title="Clear" aria-label="Clear" onClick={maint.clearQuery}>
              <Glyph name="close" />
            </button>
          )}
        </div>
      )}
      {maint.picker.map((row) => (
        <Clickable
          key={row.key}
          className="zuvo-maint-pick"
          title={row.title}
          pressed={row.pressed}
          onClick={() => maint.pick(row.key)}
        >
          <span className="zuvo-maint-dot" style={{ background: row.dot }} /> {row.name}
          {row.countLoading ? (
            <span className="zuvo-skeleton zuvo-maint-count-skeleton" />
          ) : (
            row.count !== "" && <span className="zuvo-maint-pick-count">{row.count}</span>
          )}
        </Clickable>
      ))}
      {maint.pickerEmpty !== "" && <div>{maint.pickerEmpty}</div>}
    </aside>
  );
}

export function MaintenanceScreen({ maint }: { maint: MaintenanceView }) {
  return (
    <div className="zuvo-page zuvo-split zuvo-maint">
      <SideColumn maint={maint} />
      <main className="zuvo-maint-main">
        <section className="zuvo-maint-machine" data-tour="maint-machine">
          <h2>{maint.focusName}</h2>
          {maint.focusStatus !== "" && (
            <span style={{ color: maint.focusStatusInk, background: maint.focusStatusChip }}>
              <Glyph name={maint.focusStatusIcon} /> {maint.focusStatus}
            </span>
          )}
          <div>{maint.focusSub}</div>
          <button
            type="button"
            title="Set the same reminder on many machines at once"
            onClick={maint.openBulkAlerts}
          >
            <Glyph name="playlist_add" /> Bulk
          </button>
          <button type="button" data-tour="maint-add" onClick={maint.openAddAlert}>
            <Glyph name="add_alert" /> Add reminder
          </button>
          <div>
            TOTAL COUNTER <strong>{maint.focusTotal}</strong> every reminder is measured against
            this
          </div>
        </section>
        <div className="zuvo-maint-caption">
          REMINDERS <span>{maint.alertCount}</span> on this machine, soonest first
        </div>
        {maint.showNoMachines && (
          <div className="zuvo-maint-note">
            <Glyph name="precision_manufacturing" />
            <strong>No machines yet</strong>
            Service reminders belong to a machine. Once a gateway is claimed and its machines
            appear, pick one here.
          </div>
        )}
        {maint.showStale && (
          <div className="zuvo-maint-note">
            <Glyph name="cloud_off" /> {maint.staleNote}
            <button type="button" onClick={maint.refresh}>
              Try again
            </button>
          </div>
        )}
        {maint.showLoading && (
          <div role="status" aria-label="Service reminders">
            <span className="zuvo-sr-only">Loading service reminders</span>
            {[0, 1, 2].map((index) => (
              <div key={index} className="zuvo-skeleton zuvo-maint-row-skeleton" />
            ))}
          </div>
        )}
        {maint.showError && (
          <div className="zuvo-maint-note">
            <Glyph name="cloud_off" />
            <strong>Could not read the reminders</strong> {maint.errorText}
            <button type="button" onClick={maint.refresh}>
              Try again
            </button>
          </div>
        )}
        {maint.showEmpty && (
          <div className="zuvo-maint-note">
            <Glyph name="add_alert" />
            <strong>{maint.emptyTitle}</strong> {maint.emptyText}
            <button type="button" onClick={maint.openAddAlert}>
              <Glyph name="add" /> Add the first one
            </button>
          </div>
        )}
        {maint.showRows &&
          maint.rows.map((row) => (
            <Clickable
              key={row.alert.id}
              className="zuvo-maint-reminder"
              title={row.tip}
              onClick={row.onClick}
              style={{ animationDelay: `${row.delayMs}ms` }}
            >
              <span style={{ color: row.nameInk }}>{row.name}</span>
              <span style={{ color: row.chip.ink, background: row.chip.bg }}>{row.chip.label}</span>
              <span>
                {row.left} {row.leftLabel}
              </span>
              <span className="zuvo-maint-bar">
                <span className="zuvo-grow-slot" style={{ width: row.w, background: row.fill }} />
              </span>
              <span style={{ color: row.etaInk }}>
                <Glyph name={row.etaIcon} /> {row.eta}
              </span>
              <span>
                <Glyph name={row.pushIcon} /> {row.push}
              </span>
              <span>
                {row.mode} · {row.threshold} · {row.firesAt}
              </span>
            </Clickable>
          ))}
        <PartsShelf maint={maint} />
        <ServiceLogSheet maint={maint} />
      </main>
    </div>
  );
}
