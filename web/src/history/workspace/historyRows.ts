// What the history workspace reads of a dialog model, and the words it draws for each row.
import type { LedgerTile, ShiftTab } from "../dialogs/historyDialogContext";
import type { RecordRow } from "../dialogs/reasonDialogParts";
import type { RollDialogRow } from "../dialogs/rollsDialogModel";
import type { CalendarDay } from "./recordedDays";

export const WORKER_HISTORY = "workerHistory";

/** One figure of a worker's sign-in, shown as a field of its detail. */
export interface ServiceFigure {
  label: string;
  value: string;
  tip: string;
}

/** One sign-in of a worker's history. */
export interface WorkerHistoryRow {
  /** The sign-in's id. */
  recordKey: string;
  when: string;
  where: string;
  time: string;
  serviceFigures: readonly ServiceFigure[];
}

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
  /** The worker history's days. */
  calendar?: readonly CalendarDay[];
  /** Told the worker history's selected sign-in, so that its figures are read. */
  onSelectRecord?: (recordKey: string) => void;
}

export type HistoryRow =
  | { kind: "reason"; key: string; row: RecordRow }
  | { kind: "rolls"; key: string; row: RollDialogRow }
  | { kind: "workerHistory"; key: string; row: WorkerHistoryRow };

const TAB_ORDER = ["current", "previous", "date"] as const;
export const tabIdAt = (index: number): string => TAB_ORDER[index] ?? "";

// The dialog builders of these kinds hand exactly these row and tile shapes.
const ledgerOf = (model: HistoryWorkspaceModel) => model.ledger as readonly LedgerTile[];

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
  if (model.kind === WORKER_HISTORY)
    return (model.rows as readonly WorkerHistoryRow[]).map((row) => ({
      kind: "workerHistory",
      key: `${scope}:${WORKER_HISTORY}:${row.recordKey || `${row.when}:${row.where}:${row.time}`}`,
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
  titleInk: string | undefined;
  /** Empty for a row without a duration chip. */
  duration: string;
  /** The second line: start → end, or a sign-in's time and machine. */
  line: string;
}

const span = (start: string, end: string) => `${start || "—"} → ${end}`;

export function rowFace(item: HistoryRow, noWorker: boolean): RowFace {
  if (item.kind === "rolls") {
    const { row } = item;
    return {
      number: row.n,
      title: row.state,
      titleInk: row.state_ink,
      duration: row.dur,
      line: span(row.started, endText(row.ended, row.state)),
    };
  }
  if (item.kind === "workerHistory") {
    const { row } = item;
    return {
      number: "",
      title: row.when,
      titleInk: undefined,
      duration: "",
      line: [row.time, row.where].filter(Boolean).join(" · "),
    };
  }
  const { row } = item;
  const title = noWorker ? "NO WORKER" : row.resolveWord;
  return {
    number: row.n,
    title,
    titleInk: row.resolveInk,
    duration: row.durLabel,
    line: span(row.at, endText(row.res, row.resolveWord)),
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
  if (rowCount > 0 || model.recordsPending || model.kind === WORKER_HISTORY)
    return "COMPLETE RECORD";
  return model.kind === "rolls" ? "ROLLS" : "RECORDS";
}

/** The records section's heading; none for a stop reason or the rolls without rows. */
export function recordsHeading(model: HistoryWorkspaceModel, rowCount: number): string {
  if (model.kind === WORKER_HISTORY) return `${rowCount} sessions`;
  if (rowCount === 0 && !model.recordsPending) return "";
  return model.kind === "rolls" ? model.countLine : model.dayHeader;
}

/** The summary strip's tiles after the reason's status tile. */
export function summaryTiles(
  model: HistoryWorkspaceModel,
  rowCount: number,
): readonly LedgerTile[] {
  if (model.kind !== WORKER_HISTORY) return ledgerOf(model);
  return [
    {
      label: "WORKER HISTORY",
      value: model.recordsFailed ? "—" : String(rowCount),
      sub: "listed sessions",
      ink: "",
    },
    { label: "CALENDAR", value: "Last 5 weeks", sub: "recorded days and hours", ink: "" },
  ];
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
