import { useEffect, useRef, useState } from "react";
import { useFocusTrap } from "../../theme/controls/useFocusTrap";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import {
  checkShiftCoverage,
  MAX_NO_SHIFT_BLOCKS,
  NEW_NO_SHIFT_BLOCK,
  rowsForCount,
  saveShiftPlan,
  shiftDayBars,
  shiftDraftFromConfig,
  shiftLabelAt,
  ZONE_REQUIRED_TEXT,
  zoneChoicesWith,
  type SaveShiftPlan,
  type ShiftDraft,
} from "../../production/shiftPlan";
import { DEFAULT_TIME_ZONE, isAcceptableFactoryZone } from "../../runtime/time";
import { CLOSED_MODAL, type ModalModel } from "../dialog/modalModel";
import { ModalFrame } from "../dialog/ModalFrame";
import { POPOVER_ROOT_ATTR } from "../pickers/TimeField";
import { keepShiftPlan, keptShiftPlan } from "./keptShiftPlan";
import { DraftWindowLines } from "./WindowLine";
import "./shiftPlan.css";

export interface ShiftPlanDialogProps {
  factoryId: string;
  config: FactoryShiftConfig | null;
  /** The user may change the plan (the factory's owner or admin). */
  canEdit: boolean;
  onClose: () => void;
  onSaved: (message: string) => void;
  /** The timetable could not be read. */
  unavailable?: boolean;
  save?: SaveShiftPlan;
  /** Whose unsaved plan waits while the dialog is taken away unclosed; none keeps nothing. */
  keepScope?: string;
}

export const SHIFT_PLAN_TEXTS = {
  intro:
    "Shifts decide how every report, counter and efficiency figure is cut. They must cover the full 24 hours — add a No-Shift block for the hours the factory does not run.",
  unavailable:
    "The shift plan could not be read just now, so it cannot be changed here yet. Nothing has been changed. Close this and try again in a moment.",
  zonePlaceholder: "Choose your factory’s timezone…",
  noCount: "Choose how many shifts your factory runs. The times appear once you have.",
  covered:
    "The day is fully covered. Saving applies to the website, the phone app and this app together; past dates keep the timetable that was in force then.",
  readOnly:
    "Only the factory owner can change the shift plan. You can read it here; ask the owner to change it.",
  notOwner: "Only the factory owner can change the shift plan.",
  chooseCount: "Choose how many shifts the factory runs first.",
  tickZone: "Tick the box to confirm the timezone change before saving.",
  saved: "The website, the phone app and this app all read the new timetable from now on.",
  saveFailed: "The shift plan could not be saved. Please try again.",
  unsaved: "You have changed the shift plan and not saved it. Close and lose those changes?",
  addBlock: "+ Add a No-Shift block (hours the factory does not run)",
};

const MODAL: ModalModel = {
  ...CLOSED_MODAL,
  display: "flex",
  kind: "shiftPlan",
  icon: "schedule",
  width: "640px",
  maxHeight: "90vh",
  title: "Shift plan",
};

const SCALE = ["12 AM", "6 AM", "12 PM", "6 PM", "12 AM"];
const COUNTS = [1, 2, 3] as const;

const zoneSpoken = (zone: string) => zone.replace(/_/g, " ");
const countSpoken = (n: number) => `${n} shift${n > 1 ? "s" : ""} a day`;

function neverSetNote(): string {
  return `This factory has never had a timezone set. Until one is chosen, every clock, shift boundary and report is being cut on ${zoneSpoken(DEFAULT_TIME_ZONE)} time. Choose the one where the machines are.`;
}

function zoneChangeText(from: string, to: string): string {
  return `Change the factory timezone from ${from} to ${to}. Shift boundaries and reports will use the new zone from now on. Past events keep their real moments; only how they are labelled changes.`;
}

/** The factory's shift timetable: read by everyone, changed by the owner. */
export function ShiftPlanDialog({
  factoryId,
  config,
  canEdit,
  onClose,
  onSaved,
  unavailable = false,
  save = saveShiftPlan,
  keepScope,
}: ShiftPlanDialogProps) {
  const [kept] = useState(() => (keepScope ? keptShiftPlan(keepScope) : undefined));
  const [draft, setDraft] = useState<ShiftDraft | null>(
    () => kept?.draft ?? (config ? shiftDraftFromConfig(config) : null),
  );
  const [changed, setChanged] = useState(kept !== undefined);
  const [zoneConfirmed, setZoneConfirmed] = useState(kept?.zoneConfirmed ?? false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [asking, setAsking] = useState(false);
  const trap = useRef<HTMLDivElement>(null);
  useFocusTrap(trap);

  // A plan that arrives after the dialog opened fills it only while nothing is typed.
  useEffect(() => {
    if (config && draft === null) setDraft(shiftDraftFromConfig(config));
  }, [config, draft]);

  const live = useRef({ busy, changed, draft, zoneConfirmed });
  live.current = { busy, changed, draft, zoneConfirmed };
  const closed = useRef(false);
  // Taken away without being closed (the idle lock, the TV wall): the unsaved plan waits for it.
  useEffect(() => {
    if (!keepScope) return undefined;
    closed.current = false;
    return () => {
      const { changed: unsaved, draft: typed, zoneConfirmed: ticked } = live.current;
      const plan =
        !closed.current && unsaved && typed ? { draft: typed, zoneConfirmed: ticked } : null;
      keepShiftPlan(keepScope, plan);
    };
  }, [keepScope]);
  const close = () => {
    closed.current = true;
    onClose();
  };
  const requestClose = () => {
    if (live.current.busy) return;
    if (live.current.changed) setAsking(true);
    else close();
  };
  const closeRef = useRef(requestClose);
  closeRef.current = requestClose;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      event.preventDefault();
      closeRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const edit = (next: ShiftDraft) => {
    setDraft(next);
    setChanged(true);
    setError("");
  };

  const storedZone = config && !config.timezoneRequired ? config.timezone : "";
  const locked = !canEdit || busy;
  let body;
  if (!config || !draft) {
    body = unavailable ? (
      <p className="zuvo-sp-notice" role="alert">
        {SHIFT_PLAN_TEXTS.unavailable}
      </p>
    ) : (
      <div className="zuvo-sp-loading" role="status" aria-label="Loading the shift plan">
        <div className="zuvo-skel zuvo-sp-skel" />
        <div className="zuvo-skel zuvo-sp-skel" />
        <div className="zuvo-skel zuvo-sp-skel" />
      </div>
    );
  } else {
    const shown = draft.count ? draft.rows.slice(0, draft.count) : [];
    const coverage = checkShiftCoverage(shown, draft.noShift);
    const zoneChanged = storedZone !== "" && draft.timezone !== storedZone;
    const message = error || coverage.summary;

    const submit = async () => {
      let refusal = "";
      if (!canEdit) refusal = SHIFT_PLAN_TEXTS.notOwner;
      else if (!draft.count) refusal = SHIFT_PLAN_TEXTS.chooseCount;
      else if (!coverage.ok) refusal = coverage.summary;
      else if (!isAcceptableFactoryZone(draft.timezone)) refusal = ZONE_REQUIRED_TEXT;
      else if (zoneChanged && !zoneConfirmed) refusal = SHIFT_PLAN_TEXTS.tickZone;
      if (refusal) {
        setError(refusal);
        return;
      }
      setBusy(true);
      setError("");
      try {
        await save({
          factoryId,
          timezone: draft.timezone,
          shifts: shown.map((row, i) => ({
            label: shiftLabelAt(i),
            start_time: row.start,
            end_time: row.end,
          })),
          noShiftPeriods: draft.noShift
            .filter((block) => block.start && block.end)
            .map((block) => ({ start_time: block.start, end_time: block.end })),
        });
      } catch (failure) {
        setBusy(false);
        setError(
          failure instanceof Error && failure.message
            ? failure.message
            : SHIFT_PLAN_TEXTS.saveFailed,
        );
        return;
      }
      setBusy(false);
      setChanged(false);
      closed.current = true;
      onSaved(SHIFT_PLAN_TEXTS.saved);
    };

    body = (
      <>
        <label className="zuvo-sp-field">
          <span className="zuvo-sp-caption">FACTORY TIMEZONE</span>
          <select
            className="zuvo-box-input"
            value={draft.timezone}
            disabled={locked}
            onChange={(e) => {
              edit({ ...draft, timezone: e.target.value });
              setZoneConfirmed(false);
            }}
          >
            <option value="" disabled>
              {SHIFT_PLAN_TEXTS.zonePlaceholder}
            </option>
            {zoneChoicesWith(storedZone || draft.timezone).map((zone) => (
              <option key={zone.id} value={zone.id}>
                {zone.label}
              </option>
            ))}
          </select>
        </label>
        {config.timezoneRequired && <p className="zuvo-sp-note">{neverSetNote()}</p>}
        {zoneChanged && (
          <label className="zuvo-sp-confirm">
            <input
              type="checkbox"
              checked={zoneConfirmed}
              disabled={locked}
              onChange={(e) => setZoneConfirmed(e.target.checked)}
            />
            <span>{zoneChangeText(storedZone, draft.timezone)}</span>
          </label>
        )}
        <div className="zuvo-sp-caption">NUMBER OF SHIFTS</div>
        <div className="zuvo-sp-counts" role="radiogroup" aria-label="Number of shifts">
          {COUNTS.map((n) => (
            <label key={n} className="zuvo-sp-count">
              <input
                type="radio"
                name="zuvo-shift-count"
                aria-label={countSpoken(n)}
                checked={draft.count === n}
                disabled={locked}
                onChange={() => edit({ ...draft, count: n, rows: rowsForCount(draft.rows, n) })}
              />
              <span aria-hidden="true">{n}</span>
            </label>
          ))}
        </div>
        {!draft.count && <p className="zuvo-sp-note">{SHIFT_PLAN_TEXTS.noCount}</p>}
        <div className="zuvo-sp-caption">THE 24-HOUR DAY</div>
        <div className="zuvo-sp-bars" data-testid="shift-day-bars">
          {shiftDayBars(shown, draft.noShift).map((bar, i) => (
            <span
              key={i}
              className="zuvo-sp-bar"
              title={bar.label}
              style={{ left: bar.left, width: bar.width, background: bar.ink }}
            />
          ))}
        </div>
        <div className="zuvo-sp-scale" aria-hidden="true">
          {SCALE.map((mark, i) => (
            <span key={i}>{mark}</span>
          ))}
        </div>
        <DraftWindowLines
          draft={draft}
          shown={shown}
          coverage={coverage}
          disabled={locked}
          blockLabel="No shift"
          edit={edit}
        />
        {canEdit && draft.noShift.length < MAX_NO_SHIFT_BLOCKS && (
          <button
            type="button"
            className="zuvo-sp-add"
            disabled={locked}
            onClick={() =>
              edit({ ...draft, noShift: [...draft.noShift, { ...NEW_NO_SHIFT_BLOCK }] })
            }
          >
            {SHIFT_PLAN_TEXTS.addBlock}
          </button>
        )}
        {message ? (
          <p className="zuvo-sp-error" role="alert">
            {message}
          </p>
        ) : (
          draft.count && <p className="zuvo-sp-ok">{SHIFT_PLAN_TEXTS.covered}</p>
        )}
        {!canEdit && <p className="zuvo-sp-note">{SHIFT_PLAN_TEXTS.readOnly}</p>}
        <div className="zuvo-sp-actions">
          <button
            type="button"
            className="zuv-btn zuv-btn-m zuv-btn-secondary"
            onClick={requestClose}
          >
            {canEdit ? "Cancel" : "Close"}
          </button>
          {canEdit && (
            <button
              type="button"
              className="zuv-btn zuv-btn-m zuv-btn-primary"
              disabled={busy}
              onClick={() => void submit()}
            >
              {busy ? "Saving…" : "Save shift plan"}
            </button>
          )}
        </div>
      </>
    );
  }

  return (
    <div ref={trap} className="zuvo-sp-trap">
      <ModalFrame model={MODAL} onClose={requestClose}>
        <div className="zuvo-sp" {...{ [POPOVER_ROOT_ATTR]: "" }}>
          <p className="zuvo-sp-intro">{SHIFT_PLAN_TEXTS.intro}</p>
          {body}
          {!config && (
            <div className="zuvo-sp-actions">
              <button
                type="button"
                className="zuv-btn zuv-btn-m zuv-btn-secondary"
                onClick={requestClose}
              >
                Close
              </button>
            </div>
          )}
          {asking && (
            <div className="zuvo-sp-ask" role="alertdialog" aria-label="Unsaved changes">
              <p>{SHIFT_PLAN_TEXTS.unsaved}</p>
              <button
                type="button"
                className="zuv-btn zuv-btn-m zuv-btn-secondary"
                onClick={() => setAsking(false)}
              >
                Keep editing
              </button>
              <button type="button" className="zuv-btn zuv-btn-m zuv-btn-primary" onClick={close}>
                Close without saving
              </button>
            </div>
          )}
        </div>
      </ModalFrame>
    </div>
  );
}
