// What the history workspace reads of a dialog model, and the words it draws for each row.
import type { LedgerTile, ShiftTab } from "../dialogs/historyDialogContext";
import type { RecordRow } from "../dialogs/reasonDialogParts";
import type { RollDialogRow } from "../dialogs/rollsDialogModel";

/** The fields of a history dialog model the workspace draws. */
export interface HistoryWorkspaceModel {
  kind: string;
  recordScope?: string;
  title: string;
  sub: string;
  recordsPending?: boolean;
  recordsFailed?: boolean;
  recordsError?: string;
  isStandardReason: boolean;
  isWorkerPresence: boolean;
  hasTabs: boolean;
  tabs: readonly ShiftTab[];
  selectedTab?: string;
  resetTimeline: () => void;
  rangeLine: string;
  countLine: string;
  emptyLine?: string;
  dayHeader: string;
  note: string;
  setLine: string;
  statusWord: string;
  statusInk: string;
  ledger: readonly unknown[];
  rows: readonly unknown[];
  rolls: readonly unknown[];
}

export type HistoryRow =
  | { kind: "reason"; key: string; row: RecordRow }
  | { kind: "rolls"; key: string; row: RollDialogRow };

const TAB_ORDER = ["current", "previous", "date"] as const;
export const tabIdAt = (index: number): string => TAB_ORDER[index] ?? "";

// The dialog builders of these kinds hand exactly these row and tile shapes.
export const ledgerOf = (model: HistoryWorkspaceModel) => model.ledger as readonly LedgerTile[];

/** The rows drawn: none while the records load. */
export function historyRows(model: HistoryWorkspaceModel): HistoryRow[] {
  if (model.recordsPending) return [];
  const scope = model.recordScope || model.title;
  if (model.kind === "rolls")
    return (model.rolls as readonly RollDialogRow[]).map((row, i) => ({
      kind: "rolls",
      key: `${scope}:rolls:${row.recordKey || `${row.n || i}:${row.started}`}`,
      row,
    }));
  return (model.rows as readonly RecordRow[]).map((row, i) => ({
    kind: "reason",
    key: `${scope}:${model.kind}:${row.recordKey || `${row.n || i}:${row.at}`}`,
    row,
  }));
}

const STILL_RUNNING = new Set(["STILL OPEN", "STILL ABSENT", "SEEN STOPPED", "IN PROGRESS"]);

/** The row's end as drawn: "Ongoing" for an end not reached yet. */
export function endText(end: string, word: string): string {
  if (end === "—" && STILL_RUNNING.has(word)) return "Ongoing";
  return end || "—";
}

/** A duration that is not a measured one. */
export const uncertainDuration = (text: string) => /unknown|open|arriving/i.test(text);

export interface RowFace {
  number: string;
  title: string;
  titleInk: string;
  duration: string;
  start: string;
  end: string;
}

export function rowFace(item: HistoryRow, noWorker: boolean): RowFace {
  if (item.kind === "rolls") {
    const { row } = item;
    return {
      number: row.n,
      title: row.state,
      titleInk: row.state_ink,
      duration: row.dur,
      start: row.started || "—",
      end: endText(row.ended, row.state),
    };
  }
  const { row } = item;
  const title = noWorker ? "NO WORKER" : row.resolveWord;
  return {
    number: row.n,
    title,
    titleInk: row.resolveInk,
    duration: row.durLabel,
    start: row.at || "—",
    end: endText(row.res, row.resolveWord),
  };
}

/** The share of a roll still on the machine, from the end of its line ("… · 37%"). */
export function rollProgress(row: RollDialogRow): number | null {
  if (!row.state.includes("IN PROGRESS")) return null;
  const match = /(\d+(?:\.\d+)?)%$/.exec(row.line);
  if (!match) return null;
  const share = Number(match[1]);
  return share >= 0 && share <= 100 ? share : null;
}

export const PROGRESS_RADIUS = 15.5;

/** The stroke dash of the progress circle for a share in percent. */
export function progressDash(share: number): string {
  const round = 2 * Math.PI * PROGRESS_RADIUS;
  const drawn = (round * share) / 100;
  return `${drawn.toFixed(2)} ${(round - drawn).toFixed(2)}`;
}

/** The records section's kicker. */
export function recordsKicker(model: HistoryWorkspaceModel, rowCount: number): string {
  if (rowCount > 0 || model.recordsPending) return "COMPLETE RECORD";
  return model.kind === "rolls" ? "ROLLS" : "RECORDS";
}

/** The records section's heading; none for a list without rows. */
export function recordsHeading(model: HistoryWorkspaceModel, rowCount: number): string {
  if (rowCount === 0 && !model.recordsPending) return "";
  return model.kind === "rolls" ? model.countLine : model.dayHeader;
}

/** The one line shown in place of rows. */
export function emptyMessage(model: HistoryWorkspaceModel): string {
  if (model.recordsFailed && model.recordsError) return model.recordsError;
  return model.countLine || model.emptyLine || model.note || "No records for this shift";
}

// The last selection outlives a close: reopening the same records finds the same row, and row
// keys start with the record scope, so another scope never matches it.
let rememberedKey: string | null = null;

export const rememberSelection = (key: string) => {
  rememberedKey = key;
};

export const rememberedSelection = () => rememberedKey;
