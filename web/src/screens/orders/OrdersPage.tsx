// The Orders screen, drawn from the `orders` region alone; it keeps no state of its own.
import type { ReactNode } from "react";
import { Switch } from "../../theme/controls/Switch";
import { Clickable, Glyph } from "../../workspace/shared/screenControls";
import type { PageProps } from "../../workspace/viewModel/types";
import type { AlertsEditorView, OrderDetailView } from "./orderDetailView";
import type { OrderCardView, OrdersView } from "./ordersView";
import type { ChoiceView, WizardView } from "./wizardView";
import "./orders.css";

export function OrdersPage({ vm }: PageProps) {
  return vm.orders ? <OrdersScreen orders={vm.orders} /> : null;
}

function Skeleton({ className }: { className: string }) {
  return <span className={`zuvo-skeleton ${className}`} />;
}

function Choices<K extends string>({ list, label }: { list: ChoiceView<K>[]; label?: string }) {
  return (
    <div className="zuvo-order-choices" role="group" aria-label={label}>
      {list.map((choice) => (
        <button
          key={choice.key}
          type="button"
          aria-pressed={choice.pressed}
          className={choice.pressed ? "is-on" : undefined}
          onClick={choice.choose}
        >
          {choice.icon && <Glyph name={choice.icon} />}
          {choice.label}
        </button>
      ))}
    </div>
  );
}

function Retry({ onClick }: { onClick: () => void }) {
  return (
    <button type="button" className="zuvo-order-link" onClick={onClick}>
      Try again
    </button>
  );
}

function Hero({ orders }: { orders: OrdersView }) {
  return (
    <section className="zuvo-order-hero" data-tour="orders-hero" data-elev="1">
      <div className="zuvo-order-caption">
        ORDERS
        <button type="button" title={orders.refreshTip} onClick={orders.refresh}>
          <Glyph
            name="refresh"
            style={{ animation: orders.refreshSpin, color: orders.refreshInk }}
          />
        </button>
      </div>
      <div className="zuvo-order-count">
        <span className="zuvo-order-count-figure">{orders.openCount}</span>
        <span>{orders.openWord}</span>
      </div>
      <div className="zuvo-order-count-line">{orders.countLine}</div>
      {orders.hasOpenCapNote && <div className="zuvo-order-note">{orders.openCapNote}</div>}
      <button
        type="button"
        className="zuvo-order-primary"
        data-tour="orders-new"
        onClick={orders.newOrder}
      >
        <Glyph name="add" /> {orders.newLabel}
      </button>
      <div className="zuvo-order-tabs" role="tablist">
        {orders.filters.map((tab) => (
          <button
            key={tab.key}
            type="button"
            role="tab"
            aria-selected={tab.pressed}
            style={{ boxShadow: tab.shadow, color: tab.ink }}
            onClick={tab.choose}
          >
            {tab.label}
          </button>
        ))}
      </div>
    </section>
  );
}

function Card({ card }: { card: OrderCardView }) {
  return (
    <button
      type="button"
      className="zuvo-order-card"
      title={card.tip}
      aria-pressed={card.pressed}
      data-order={card.id}
      style={{ animationDelay: card.delay }}
      onClick={card.go}
    >
      <div className="zuvo-order-card-head">
        <span className="zuvo-order-name">{card.name}</span>
        <span className="zuvo-order-no">{card.no}</span>
      </div>
      <StateChip view={card} />
      {card.loading ? (
        <Skeleton className="zuvo-order-made-skeleton" />
      ) : (
        <div className="zuvo-order-made">
          <span>{card.made}</span>
          <span className="zuvo-order-pct">{card.pct}</span>
        </div>
      )}
      <span className="zuvo-order-bar">
        <span style={{ width: card.w, background: card.fill }} />
      </span>
      {card.hasExtra && (
        <div>
          <Glyph name="add" /> {card.extra}
        </div>
      )}
      {card.hasRolls && <div>{card.rolls}</div>}
      <div>
        <Glyph name="precision_manufacturing" /> {card.machines}
      </div>
      {card.hasDue && (
        <div style={{ color: card.dueInk }}>
          <Glyph name="event_available" /> {card.due}
        </div>
      )}
      {card.hasNote && (
        <div className="zuvo-order-note">
          <Glyph name="schedule" /> {card.note}
        </div>
      )}
    </button>
  );
}

function StateChip({
  view,
}: {
  view: { state: string; stateIcon: string; stateInk: string; stateBg: string };
}) {
  return (
    <span className="zuvo-order-chip" style={{ color: view.stateInk, background: view.stateBg }}>
      <Glyph name={view.stateIcon} /> {view.state}
    </span>
  );
}

function ListColumn({ orders }: { orders: OrdersView }) {
  return (
    <div className="zuvo-split-list">
      <Hero orders={orders} />
      {orders.showStale && (
        <div className="zuvo-order-banner">
          <Glyph name="cloud_off" /> {orders.staleNote} <Retry onClick={orders.refresh} />
        </div>
      )}
      {orders.showFigures && (
        <div className="zuvo-order-banner">
          <Glyph name="warning" /> {orders.figuresNote}
        </div>
      )}
      {orders.showLoading && (
        <div role="status" aria-label="Loading orders">
          {[0, 1, 2].map((i) => (
            <Skeleton key={i} className="zuvo-order-card-skeleton" />
          ))}
        </div>
      )}
      {orders.showError && (
        <div className="zuvo-order-empty" role="alert">
          <Glyph name="cloud_off" />
          <strong>Your orders could not be read</strong>
          <p>{orders.errorText}</p>
          <Retry onClick={orders.refresh} />
        </div>
      )}
      {orders.showEmpty && (
        <div className="zuvo-order-empty">
          <Glyph name="receipt_long" />
          <strong>{orders.emptyTitle}</strong>
          <p>{orders.emptyText}</p>
        </div>
      )}
      {orders.showHistory && (
        <>
          {orders.historyLoading && <Skeleton className="zuvo-order-card-skeleton" />}
          {orders.hasHistoryError && (
            <div className="zuvo-order-empty" role="alert">
              <Glyph name="cloud_off" />
              <p>{orders.historyError}</p>
              <Retry onClick={orders.loadHistory} />
            </div>
          )}
          {orders.historyEmpty !== "" && (
            <div className="zuvo-order-empty">
              <Glyph name="receipt_long" />
              <strong>{orders.emptyTitle}</strong>
              <p>{orders.historyEmpty}</p>
            </div>
          )}
          {orders.hasHistoryNote && <div className="zuvo-order-note">{orders.historyNote}</div>}
        </>
      )}
      {orders.showCards && (
        <div className="zuvo-order-cards" data-tour="orders-cards">
          {orders.cards.map((card) => (
            <Card key={card.id} card={card} />
          ))}
        </div>
      )}
    </div>
  );
}

function Figure({ caption, children }: { caption: string; children: ReactNode }) {
  return (
    <div className="zuvo-order-figure">
      <span className="zuvo-order-caption">{caption}</span>
      {children}
    </div>
  );
}

function AlertsEditor({ alerts }: { alerts: AlertsEditorView }) {
  return (
    <section className="zuvo-order-alerts">
      <span className="zuvo-order-caption">WHEN TO TELL ME ABOUT THIS ORDER</span>
      <p className="zuvo-order-note">{alerts.note}</p>
      {alerts.presets.map((preset) => (
        <div key={preset.key} className="zuvo-order-preset">
          <Switch
            on={preset.on}
            track={preset.track}
            knob={preset.knob}
            label={preset.label}
            toggle={preset.toggle}
          />
          <div>
            <strong>{preset.label}</strong>
            <p>{preset.detail}</p>
            {preset.canChoose && <Choices list={preset.choices} />}
            {preset.hasFixedNote && <span className="zuvo-order-note">{preset.fixedNote}</span>}
          </div>
        </div>
      ))}
      <div className="zuvo-order-preset">
        <Switch
          on={alerts.ruleOn}
          track={alerts.ruleTrack}
          knob={alerts.ruleKnob}
          label="A rule of my own"
          toggle={alerts.toggleRule}
        />
        <div>
          <strong>A rule of my own</strong>
          <p>Watch one figure on this order and tell me when it passes a number you choose.</p>
          <span className="zuvo-order-caption">WATCH</span>
          <Choices list={alerts.fields} />
          <span className="zuvo-order-caption">UNTIL IT</span>
          <Choices list={alerts.tests} />
          <label className="zuvo-order-inline">
            <input
              aria-label="The number the rule watches for"
              placeholder="75"
              value={alerts.value}
              onChange={(e) => alerts.setValue(e.target.value)}
            />
            {alerts.ruleUnit}
          </label>
          <Choices list={alerts.deliveries} />
          <Choices list={alerts.repeats} />
          {alerts.ruleSentence && <p>{alerts.ruleSentence}</p>}
          {alerts.ruleProblem && <p className="zuvo-order-problem">{alerts.ruleProblem}</p>}
        </div>
      </div>
      {alerts.error && (
        <div className="zuvo-order-problem" role="alert">
          <Glyph name="error" /> {alerts.error}
        </div>
      )}
      <button
        type="button"
        className="zuvo-order-primary"
        style={{ opacity: alerts.opacity }}
        onClick={alerts.save}
      >
        <Glyph name={alerts.saveIcon} style={alerts.saveSpin ? SPIN : undefined} />{" "}
        {alerts.saveLabel}
      </button>
    </section>
  );
}

const SPIN = { animation: "zuvoUpSpin 1.1s linear infinite" };

function Disclosure(props: {
  icon: string;
  label: string;
  tip: string;
  open: boolean;
  toggle: () => void;
}) {
  return (
    <button
      type="button"
      className="zuvo-order-disclosure-toggle"
      title={props.tip}
      aria-expanded={props.open}
      onClick={props.toggle}
    >
      <Glyph name={props.icon} /> {props.label}
      <span className="ms zuvo-order-chevron" aria-hidden="true">
        {props.open ? "expand_less" : "expand_more"}
      </span>
    </button>
  );
}

function Detail({ d }: { d: OrderDetailView }) {
  return (
    <section className="zuvo-order-detail" data-elev="1">
      <header className="zuvo-order-detail-header">
        <div>
          <h2>{d.name}</h2>
          <StateChip view={d} />
          <span className="zuvo-order-no">{d.no}</span>
        </div>
        {d.canClose && (
          <button type="button" title="Edit this order" onClick={d.edit}>
            <Glyph name="edit" />
          </button>
        )}
        <button type="button" title="Close this order" onClick={d.close}>
          <Glyph name="close" />
        </button>
      </header>
      {d.progressLoading && <span role="status" aria-label="Loading order progress" />}
      {d.hasError && (
        <div className="zuvo-order-banner" role="alert">
          <Glyph name="cloud_off" /> {d.error}
        </div>
      )}
      {d.hasNote && (
        <div className="zuvo-order-note">
          <Glyph name="schedule" /> {d.note}
        </div>
      )}
      {d.headlineLoading ? (
        <Skeleton className="zuvo-order-made-skeleton" />
      ) : (
        <div className="zuvo-order-made zuvo-order-headline">
          <span>{d.made}</span>
          <span className="zuvo-order-pct">{d.pct}</span>
        </div>
      )}
      <span className="zuvo-order-bar">
        <span style={{ width: d.w, background: d.fill }} />
      </span>
      {d.hasExtra && (
        <div>
          <Glyph name="add" /> {d.extra}
        </div>
      )}
      <div className="zuvo-order-figures">
        <Figure caption="TARGET">{d.target}</Figure>
        <Figure caption="STILL TO MAKE">{d.remaining}</Figure>
        <Figure caption="ROLLS NEEDED">
          {d.rollsNeeded}
          {d.rollsLine && <span className="zuvo-order-note">{d.rollsLine}</span>}
        </Figure>
      </div>
      <div className="zuvo-order-figures">
        <Figure caption="FINISHING, AT TODAY'S PACE">
          {d.etaPace || d.etaPaceWhy}
          {d.hasPace && (
            <span className="zuvo-order-note">
              <Glyph name="speed" /> {d.pace}
            </span>
          )}
        </Figure>
        <Figure caption="IF EVERY MACHINE RAN TO PLAN">
          {d.etaPlanned || d.etaPlannedWhy}
          {d.lastCount && <span className="zuvo-order-note">{d.lastCount}</span>}
        </Figure>
        <Figure caption="DUE">
          {d.due}
          <span className="zuvo-order-note">{d.dueDate}</span>
        </Figure>
      </div>
      <Figure caption="THE WEIGHED ROLL">
        {d.sample}
        {d.sampleNote && <span className="zuvo-order-note">{d.sampleNote}</span>}
        {d.canClose && (
          <button
            type="button"
            className="zuvo-order-link"
            title="Correct the weighed roll"
            onClick={d.editSample}
          >
            Edit
          </button>
        )}
      </Figure>
      {(d.hasFields || d.hasNotes) && (
        <Figure caption="ON THIS ORDER">
          {d.fields.map((field, i) => (
            <div key={i} className="zuvo-order-field">
              <span>{field.label}</span>
              <span>{field.value}</span>
            </div>
          ))}
          {d.hasNotes && (
            <div>
              <Glyph name="notes" /> {d.notes}
            </div>
          )}
        </Figure>
      )}
      <div className="zuvo-order-caption">
        MACHINES ON THIS ORDER
        {d.canAdd && (
          <button type="button" className="zuvo-order-link" onClick={d.add}>
            <Glyph name="add" /> {d.addLabel}
          </button>
        )}
      </div>
      {d.machines.length === 0 ? (
        <p className="zuvo-order-note">{d.machinesEmpty}</p>
      ) : (
        d.machines.map((m) => (
          <div key={m.nodeId} className="zuvo-order-machine" data-node={m.nodeId}>
            <span style={{ color: m.phaseInk }}>
              <Glyph name={m.phaseIcon} /> {m.phase}
            </span>
            <strong>{m.name}</strong>
            <span className="zuvo-order-no">{m.nodeId}</span>
            <span className="zuvo-order-note">{m.rpm}</span>
            {m.madeLoading ? (
              <Skeleton className="zuvo-order-cell-skeleton" />
            ) : (
              <span>{m.made}</span>
            )}
            <span>{m.share}</span>
            <span>{m.rolls}</span>
            {m.canEditRpm && (
              <button
                type="button"
                title={m.editRpmTip}
                aria-label={m.editRpmTip}
                onClick={m.editRpm}
              >
                <Glyph name="speed" />
              </button>
            )}
            {m.canRemove && (
              <button type="button" title={m.removeTip} aria-label={m.removeTip} onClick={m.remove}>
                <Glyph name="remove" />
              </button>
            )}
          </div>
        ))
      )}
      <div className="zuvo-order-disclosures">
        <Disclosure
          icon="inventory_2"
          label={d.rollsButton}
          tip={d.rollsTip}
          open={d.rollsOpen}
          toggle={d.toggleRolls}
        />
        <Disclosure
          icon="history"
          label={d.eventsButton}
          tip={d.eventsTip}
          open={d.eventsOpen}
          toggle={d.toggleEvents}
        />
      </div>
      {d.rollsOpen && (
        <div className="zuvo-order-panel">
          {d.rollsLoading && (
            <div role="status" aria-label="Loading order rolls">
              <Skeleton className="zuvo-order-row-skeleton" />
            </div>
          )}
          {d.rollsError && (
            <div className="zuvo-order-problem" role="alert">
              {d.rollsError} <Retry onClick={d.loadRolls} />
            </div>
          )}
          {d.showRolls &&
            (d.rolls.length === 0 ? (
              <p className="zuvo-order-note">{d.rollsEmpty}</p>
            ) : (
              d.rolls.map((roll) => (
                <div key={roll.key} className="zuvo-order-log-row">
                  <span>{roll.time}</span>
                  <span>{roll.machine}</span>
                  <span style={{ color: roll.kindInk }}>{roll.kind}</span>
                  <span>{roll.weight}</span>
                </div>
              ))
            ))}
        </div>
      )}
      {d.eventsOpen && (
        <div className="zuvo-order-panel">
          {d.eventsLoading && (
            <div role="status" aria-label="Loading order activity">
              <Skeleton className="zuvo-order-row-skeleton" />
            </div>
          )}
          {d.eventsError && (
            <div className="zuvo-order-problem" role="alert">
              {d.eventsError} <Retry onClick={d.loadEvents} />
            </div>
          )}
          {d.showEvents &&
            (d.events.length === 0 ? (
              <p className="zuvo-order-note">{d.eventsEmpty}</p>
            ) : (
              d.events.map((event) => (
                <div key={event.key} className="zuvo-order-log-row">
                  <span>{event.time}</span>
                  <span>{event.what}</span>
                  <span className="zuvo-order-note">{event.who}</span>
                </div>
              ))
            ))}
        </div>
      )}
      <div className="zuvo-order-actions" style={{ opacity: d.actionOpacity }}>
        {d.actionsRow.map((action) => (
          <button key={action.key} type="button" onClick={action.run}>
            <Glyph name={action.icon} style={action.spin ? SPIN : undefined} /> {action.label}
          </button>
        ))}
        {d.canSheet && (
          <button type="button" onClick={d.sheet}>
            <Glyph name={d.sheetIcon} style={d.sheetSpin ? SPIN : undefined} /> {d.sheetLabel}
          </button>
        )}
        {d.canAlerts && (
          <button type="button" aria-expanded={d.alertsOpen} onClick={d.toggleAlerts}>
            <Glyph name="notifications" /> {d.alertsButton}
          </button>
        )}
      </div>
      {d.alerts && <AlertsEditor alerts={d.alerts} />}
    </section>
  );
}

function Field(props: {
  label: string;
  placeholder: string;
  value: string;
  set: (text: string) => void;
}) {
  return (
    <input
      aria-label={props.label}
      placeholder={props.placeholder}
      value={props.value}
      onChange={(e) => props.set(e.target.value)}
    />
  );
}

function Wizard({ w }: { w: WizardView }) {
  return (
    <section className="zuvo-order-wizard" data-elev="1">
      <header className="zuvo-order-detail-header">
        <div>
          <h2>{w.title}</h2>
          <p className="zuvo-order-note">{w.sub}</p>
        </div>
        <button type="button" title="Close without saving" onClick={w.close}>
          <Glyph name="close" />
        </button>
      </header>
      {w.showSteps && (
        <div className="zuvo-order-steps">
          {w.steps.map((step) => (
            <button
              key={step.n}
              type="button"
              aria-current={step.current ? "step" : undefined}
              className={step.done ? "is-done" : step.current ? "is-on" : undefined}
              onClick={step.go}
            >
              <span>{step.n}</span> {step.label}
            </button>
          ))}
        </div>
      )}
      {w.isDetails && (
        <div className="zuvo-order-step">
          <span className="zuvo-order-caption">WHAT IS THIS ORDER CALLED?</span>
          <Field label="Order name" placeholder="Navy rib 40s" value={w.name} set={w.setName} />
          <span className="zuvo-order-caption">HOW MUCH FABRIC?</span>
          <div className="zuvo-order-inline">
            <Field label="Order weight" placeholder="500" value={w.targetText} set={w.setTarget} />
            <Choices list={w.units} label="Unit" />
          </div>
          {w.targetNote && <span className="zuvo-order-note">{w.targetNote}</span>}
          <span className="zuvo-order-caption">ANYTHING ELSE WORTH WRITING DOWN</span>
          {w.rows.map((row, i) => (
            <div key={i} className="zuvo-order-inline">
              <Field label="Row title" placeholder="Buyer" value={row.label} set={row.setLabel} />
              <Field
                label="Row value"
                placeholder={row.valuePlaceholder}
                value={row.value}
                set={row.setValue}
              />
              {w.canRemoveRow && (
                <button type="button" title="Remove this row" onClick={row.remove}>
                  <Glyph name="remove" />
                </button>
              )}
            </div>
          ))}
          {w.canAddRow && (
            <button type="button" className="zuvo-order-link" onClick={w.addRow}>
              <Glyph name="add" /> Add a row
            </button>
          )}
          <span className="zuvo-order-caption">WANTED BY (OPTIONAL)</span>
          <div className="zuvo-order-inline">
            <button type="button" aria-label="Wanted by" onClick={w.pickDueDate}>
              <Glyph name="calendar_month" /> {w.dueText}
            </button>
            {w.hasDue && (
              <button
                type="button"
                aria-label="Clear the date"
                title="Clear the date"
                onClick={w.clearDue}
              >
                <Glyph name="close" />
              </button>
            )}
          </div>
          <span className="zuvo-order-caption">A NOTE (OPTIONAL)</span>
          <Field label="Note" placeholder="Ship by van" value={w.notes} set={w.setNotes} />
        </div>
      )}
      {w.isSample && (
        <div className="zuvo-order-step">
          <p>
            <Glyph name="inventory_2" /> Weigh one finished roll and count the revolutions it took.
            Every kilogram on this order is worked out from that one roll — nothing here is guessed.
          </p>
          <span className="zuvo-order-caption">WHAT IT WEIGHED, IN KILOGRAMS</span>
          <Field
            label="Sample roll weight"
            placeholder="24.5"
            value={w.sampleWeightText}
            set={w.setSampleWeight}
          />
          <span className="zuvo-order-caption">REVOLUTIONS IT TOOK</span>
          <Field
            label="Sample roll revolutions"
            placeholder="1200"
            value={w.sampleRevText}
            set={w.setSampleRev}
          />
          {w.samplePreview && <span className="zuvo-order-note">{w.samplePreview}</span>}
        </div>
      )}
      {w.isMachines && (
        <div className="zuvo-order-step">
          <div className="zuvo-order-inline">
            <Glyph name="search" />
            <Field
              label="Search machines"
              placeholder="Search machines…"
              value={w.query}
              set={w.setQuery}
            />
            <span className="zuvo-order-note">{w.pickedCount}</span>
          </div>
          <div className="zuvo-order-picker">
            {w.picker.map((row) => (
              <div key={row.key} className="zuvo-order-pick" data-node={row.nodeId}>
                <Clickable
                  className="zuvo-order-pick-main"
                  pressed={row.ticked}
                  onClick={row.toggle}
                  style={{ opacity: row.canPick || row.ticked ? 1 : 0.55 }}
                >
                  <Glyph name={row.ticked ? "check_box" : "check_box_outline_blank"} />
                  <strong>{row.name}</strong>
                  <span className="zuvo-order-no">{row.nodeId}</span>
                  {row.note && (
                    <span style={{ color: row.noteInk }}>
                      <Glyph name={row.noteIcon} /> {row.note}
                    </span>
                  )}
                </Clickable>
                {row.ticked && (
                  <label className="zuvo-order-inline">
                    PLANNED RPM
                    <Field
                      label="Planned speed for this machine, in RPM"
                      placeholder="22.5"
                      value={row.rpmText}
                      set={row.setRpm}
                    />
                  </label>
                )}
              </div>
            ))}
          </div>
          {w.pickerEmpty && <p className="zuvo-order-note">{w.pickerEmpty}</p>}
          <span className="zuvo-order-caption">WHEN SHOULD THEY START COUNTING?</span>
          <Choices list={w.modes} />
          <span className="zuvo-order-note">
            <Glyph name="info" /> {w.modeNote}
          </span>
        </div>
      )}
      {w.hasProblems && (
        <div className="zuvo-order-problems">
          <span className="zuvo-order-caption">STILL NEEDED</span>
          {w.problems.map((problem) => (
            <div key={problem}>
              <Glyph name="info" /> {problem}
            </div>
          ))}
        </div>
      )}
      {w.hasConflicts && (
        <div className="zuvo-order-problems">
          <span className="zuvo-order-caption">ALREADY ON ANOTHER ORDER</span>
          {w.conflicts.map((conflict) => (
            <div key={conflict}>
              <Glyph name="warning" /> {conflict}
            </div>
          ))}
          <p className="zuvo-order-note">{w.conflictNote}</p>
          <button type="button" className="zuvo-order-primary" onClick={w.move}>
            <Glyph name={w.moveIcon} style={w.moveSpin ? SPIN : undefined} /> {w.moveLabel}
          </button>
        </div>
      )}
      {w.error && (
        <div className="zuvo-order-problem" role="alert">
          <Glyph name="error_outline" /> {w.error}
        </div>
      )}
      <div className="zuvo-order-actions">
        {w.canBack && (
          <button type="button" onClick={w.back}>
            <Glyph name="chevron_left" /> Back
          </button>
        )}
        {w.canNext && (
          <button type="button" onClick={w.next}>
            Next <Glyph name="chevron_right" />
          </button>
        )}
        <button
          type="button"
          className="zuvo-order-primary"
          disabled={!w.canSubmit}
          style={{ opacity: w.submitOpacity }}
          onClick={w.submit}
        >
          <Glyph name={w.submitIcon} style={w.submitSpin ? SPIN : undefined} /> {w.submitLabel}
        </button>
      </div>
    </section>
  );
}

function DetailColumn({ orders }: { orders: OrdersView }) {
  const { detail, wiz } = orders;
  return (
    <div className="zuvo-split-detail">
      {orders.showNothing && (
        <div className="zuvo-order-empty" data-elev="1">
          <Glyph name="receipt_long" />
          <strong>{orders.nothingTitle}</strong>
          <p>{orders.nothingText}</p>
        </div>
      )}
      {detail && !detail.show && (
        <div className="zuvo-order-empty" data-elev="1">
          <Glyph name="history" />
          <strong>{detail.goneTitle}</strong>
          <p>{detail.goneText}</p>
          <button type="button" title="Close this panel" onClick={detail.close}>
            <Glyph name="close" />
          </button>
        </div>
      )}
      {detail?.show && <Detail d={detail} />}
      {wiz && <Wizard w={wiz} />}
    </div>
  );
}

export function OrdersScreen({ orders }: { orders: OrdersView }) {
  return (
    <div
      className="zuvo-page zuvo-split zuvo-orders"
      data-detail={orders.showNothing ? "none" : "open"}
    >
      <ListColumn orders={orders} />
      {!orders.showNothing && (
        <button
          type="button"
          className="zuvo-split-back zuv-btn zuv-btn-s zuv-btn-secondary"
          onClick={orders.back}
        >
          <Glyph name="chevron_left" /> {orders.backLabel}
        </button>
      )}
      <DetailColumn orders={orders} />
    </div>
  );
}
