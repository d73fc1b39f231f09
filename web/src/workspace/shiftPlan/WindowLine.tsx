import {
  NO_SHIFT_INK,
  SHIFT_INKS,
  shiftLabelAt,
  type ShiftCoverage,
  type ShiftDraft,
  type ShiftRow,
} from "../../production/shiftPlan";
import { TimeField } from "../pickers/TimeField";

/** One shift or No-Shift block of a plan being edited: its times and what is wrong with them. */
export function WindowLine({
  ink,
  label,
  spoken,
  row,
  message,
  disabled,
  onChange,
  onRemove,
}: {
  ink: string;
  label: string;
  spoken: string;
  row: ShiftRow;
  message: string | undefined;
  disabled: boolean;
  onChange: (row: ShiftRow) => void;
  onRemove?: () => void;
}) {
  return (
    <div className="zuvo-sp-line">
      <span className="zuvo-sp-dot" style={{ background: ink }} aria-hidden="true" />
      <span className="zuvo-sp-label">{label}</span>
      <TimeField
        label={`${spoken} starts`}
        value={row.start}
        disabled={disabled}
        onChange={(start) => onChange({ ...row, start })}
      />
      <span aria-hidden="true">–</span>
      <TimeField
        label={`${spoken} ends`}
        value={row.end}
        disabled={disabled}
        onChange={(end) => onChange({ ...row, end })}
      />
      {onRemove && (
        <button
          type="button"
          className="zuv-btn zuv-btn-s zuv-btn-secondary"
          aria-label="Remove this No-Shift block"
          disabled={disabled}
          onClick={onRemove}
        >
          Remove
        </button>
      )}
      {message && <div className="zuvo-sp-row-message">{message}</div>}
    </div>
  );
}

/** The draft's shifts (the `shown` rows), then its No-Shift blocks, each editable in place. */
export function DraftWindowLines({
  draft,
  shown,
  coverage,
  disabled,
  blockLabel,
  edit,
}: {
  draft: ShiftDraft;
  shown: readonly ShiftRow[];
  coverage: ShiftCoverage;
  disabled: boolean;
  blockLabel: string;
  edit: (draft: ShiftDraft) => void;
}) {
  return (
    <>
      {shown.map((row, i) => (
        <WindowLine
          key={`shift-${i}`}
          ink={SHIFT_INKS[i]}
          label={shiftLabelAt(i)}
          spoken={shiftLabelAt(i)}
          row={row}
          message={coverage.rowMessages[i]}
          disabled={disabled}
          onChange={(next) =>
            edit({ ...draft, rows: draft.rows.map((r, at) => (at === i ? next : r)) })
          }
        />
      ))}
      {draft.noShift.map((block, j) => (
        <WindowLine
          key={`block-${j}`}
          ink={NO_SHIFT_INK}
          label={blockLabel}
          spoken={`No-shift block ${j + 1}`}
          row={block}
          message={coverage.rowMessages[shown.length + j]}
          disabled={disabled}
          onChange={(next) =>
            edit({ ...draft, noShift: draft.noShift.map((b, at) => (at === j ? next : b)) })
          }
          onRemove={() => edit({ ...draft, noShift: draft.noShift.filter((_, at) => at !== j) })}
        />
      ))}
    </>
  );
}
