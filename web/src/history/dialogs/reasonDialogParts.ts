// What the stop-reason dialogs share: the record row, the model's shape and the empty line.
import type { HistoryDialogContext, HistoryDialogFrame, LedgerTile } from "./historyDialogContext";

export interface RecordRow {
  n: string;
  recordKey: string;
  at: string;
  date: string;
  onsetWord: string;
  res: string;
  resDate: string;
  resolveWord: string;
  resolveInk: string;
  durLabel: string;
  sourceMark: string;
  sourceTitle: string;
  keepSourceNote?: boolean;
}

export interface ReasonDialogModel extends HistoryDialogFrame {
  kind: "reason";
  isReason: true;
  isStandardReason: boolean;
  isWorkerPresence: boolean;
  statusWord: string;
  statusInk: string;
  ledger: LedgerTile[];
  dayHeader: string;
  rows: RecordRow[];
}

/** The empty line of a reason dialog without records. */
export const noRecordsLine = (context: HistoryDialogContext) =>
  context.tab === "current" ? "No records for this shift yet" : "No records for this shift";
