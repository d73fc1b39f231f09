import { useState } from "react";
import {
  checkShiftCoverage,
  FACTORY_TIME_ZONES,
  MAX_NO_SHIFT_BLOCKS,
  NEW_NO_SHIFT_BLOCK,
  rowsForCount,
  saveShiftPlan,
  shiftLabelAt,
  ZONE_REQUIRED_TEXT,
  type SaveShiftPlan,
  type ShiftDraft,
  type ShiftRow,
} from "../../production/shiftPlan";
import { deviceTimeZone, isAcceptableFactoryZone } from "../../runtime/time";
import { PrimaryButton, StatusLine } from "../../theme/controls/controls";
import { DraftWindowLines } from "../../workspace/shiftPlan/WindowLine";
import { messageOf } from "./wizardRules";

const filled = (blocks: readonly ShiftRow[]) => blocks.filter((b) => b.start && b.end);

export function ShiftSetupStep({
  factoryId,
  draft,
  onDraft,
  onSaved,
  save = saveShiftPlan,
}: {
  factoryId: string;
  draft: ShiftDraft;
  onDraft: (draft: ShiftDraft) => void;
  onSaved: () => Promise<void>;
  save?: SaveShiftPlan;
}) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const here = FACTORY_TIME_ZONES.find((z) => z.id === deviceTimeZone());
  const rows = draft.count ? draft.rows.slice(0, draft.count) : [];
  const coverage = checkShiftCoverage(rows, filled(draft.noShift));

  const submit = async () => {
    if (busy) return;
    if (!isAcceptableFactoryZone(draft.timezone)) return setError(ZONE_REQUIRED_TEXT);
    if (!draft.count)
      return setError("Please choose how many shifts you want to set up before continuing.");
    if (!coverage.ok) return setError(coverage.summary);
    setBusy(true);
    setError("");
    try {
      await save({
        factoryId,
        timezone: draft.timezone,
        shifts: rows.map((r, i) => ({
          label: shiftLabelAt(i),
          start_time: r.start,
          end_time: r.end,
        })),
        noShiftPeriods: filled(draft.noShift).map((b) => ({
          start_time: b.start,
          end_time: b.end,
        })),
      });
      await onSaved();
    } catch (e) {
      setError(messageOf(e, "Shift configuration could not be saved. Please try again."));
      setBusy(false);
    }
  };

  return (
    <section className="zuvo-ob-step">
      <h1>Set Up Work Shifts</h1>
      <p>
        Shifts decide how every report, counter and efficiency figure is cut. They apply to all
        machines and must cover the full 24 hours — add No-Shift blocks for hours the factory does
        not run.
      </p>
      <label className="zuvo-ob-label" htmlFor="zuvo-ob-zone">
        FACTORY TIMEZONE
      </label>
      <select
        id="zuvo-ob-zone"
        className="zuvo-ob-input"
        data-elev="in"
        value={draft.timezone}
        onChange={(e) => onDraft({ ...draft, timezone: e.target.value })}
      >
        <option value="" disabled>
          Choose your factory’s timezone…
        </option>
        {FACTORY_TIME_ZONES.map((z) => (
          <option key={z.id} value={z.id}>
            {z.label}
          </option>
        ))}
      </select>
      {here && (
        <button
          type="button"
          className="zuvo-ob-link"
          onClick={() => onDraft({ ...draft, timezone: here.id })}
        >
          Use this computer&apos;s timezone: {here.label}
        </button>
      )}
      <p className="zuvo-ob-note">
        Every clock, shift boundary and report is cut on the factory&apos;s own timezone — the one
        where the machines are, not the one this computer is set to.
      </p>
      <span className="zuvo-ob-label">NUMBER OF SHIFTS</span>
      <div className="zuvo-ob-chips" role="group" aria-label="Number of shifts">
        {([1, 2, 3] as const).map((n) => (
          <button
            type="button"
            key={n}
            className="zuv-chip zuv-chip-s"
            aria-pressed={draft.count === n}
            onClick={() => onDraft({ ...draft, count: n, rows: rowsForCount(draft.rows, n) })}
          >
            {n}
          </button>
        ))}
      </div>
      {!draft.count ? (
        <p className="zuvo-ob-note">
          Select how many shifts your factory runs. Timing fields will appear after you choose.
        </p>
      ) : (
        <div className="zuvo-ob-shifts">
          <DraftWindowLines
            draft={draft}
            shown={rows}
            coverage={coverage}
            disabled={busy}
            blockLabel="No-Shift"
            edit={onDraft}
          />
          {draft.noShift.length < MAX_NO_SHIFT_BLOCKS && (
            <button
              type="button"
              className="zuvo-ob-link"
              onClick={() =>
                onDraft({ ...draft, noShift: [...draft.noShift, { ...NEW_NO_SHIFT_BLOCK }] })
              }
            >
              + Add a No-Shift block (hours the factory does not run)
            </button>
          )}
          {!coverage.ok && <StatusLine tone="err" text={coverage.summary} />}
        </div>
      )}
      <StatusLine tone="err" text={error} />
      <div className="zuvo-ob-actions">
        <PrimaryButton
          label="Save Shift Config"
          busy={busy}
          busyLabel="Saving…"
          onClick={() => void submit()}
        />
      </div>
    </section>
  );
}
