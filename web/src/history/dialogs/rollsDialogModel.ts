// The rolls dialog of a machine window: one row per roll finished or in progress, the completed
// count and the average time per roll.
import { isConnectedStatus, lastHeardMs, machineStatus } from "../../fleet/status";
import { formatMinutes } from "../../production/durationTexts";
import { rollPercent, type RollRow } from "../../production/rollEvents";
import { formatDate, formatGroupedNumber, formatTimeSeconds, MISSING } from "../../runtime/format";
import { MINUTE_MS } from "../../runtime/time";
import {
  dialogFrame,
  RECORDS_FAILED_TEXT,
  shiftWord,
  type HistoryDialogContext,
  type HistoryDialogFrame,
  type LedgerTile,
} from "./historyDialogContext";

/** The window's rolls and what is known of them, from the machine history. */
export interface RollsSource {
  rolls: readonly RollRow[];
  /** The rolls are still loading. */
  loading: boolean;
  failed: boolean;
  /** The history and its rolls have both arrived. */
  ready: boolean;
  /** The shift's counter walk saw a reset and the rolls are not from panel records. */
  panelRestarted: boolean;
  rollDetailUsable: boolean;
  rollDetailComplete: boolean;
}

export interface RollDialogRow {
  n: string;
  recordKey: string;
  started: string;
  sDate: string;
  ended: string;
  eDate: string;
  endLabel: "ENDED";
  dur: string;
  state: string;
  state_ink: string;
  line: string;
  gap: string;
}

export interface RollsDialogModel extends HistoryDialogFrame {
  kind: "rolls";
  isRolls: true;
  ledger: LedgerTile[];
  setLine: string;
  rolls: RollDialogRow[];
}

export const PANEL_RESTARTED_TEXT =
  "The panel restarted this shift, so its rolls cannot be counted";

function machineDown(context: HistoryDialogContext): boolean {
  const machine = context.machine;
  return machine !== null && !isConnectedStatus(machineStatus(machine, { nowMs: context.nowMs }));
}

/** A roll still on a machine that went quiet ends, as far as anyone knows, when it was last heard. */
function effectiveEndMs(roll: RollRow, context: HistoryDialogContext): number {
  if (!(roll.inProgress && context.live && context.machine && machineDown(context)))
    return roll.endedMs;
  const heard = lastHeardMs(context.machine);
  return heard > 0 ? Math.min(roll.endedMs, heard) : roll.endedMs;
}

const stateUnknown = (roll: RollRow) => roll.inProgress === true && roll.inProgressKnown === false;

export function rollMinutes(roll: RollRow, context: HistoryDialogContext): number | null {
  const endMs = effectiveEndMs(roll, context);
  if (!(endMs > roll.startedMs) || roll.durationUnknown || stateUnknown(roll)) return null;
  return (endMs - roll.startedMs) / MINUTE_MS;
}

const usableStart = (roll: RollRow) =>
  roll.durationUnknown ? roll.startedMs > 0 : roll.endedMs > roll.startedMs;

function stateOf(roll: RollRow, context: HistoryDialogContext, down: boolean): string {
  if (!roll.inProgress) return roll.complete ? "COMPLETED" : "INCOMPLETE";
  if (stateUnknown(roll)) return "STATE UNKNOWN";
  if (context.live) return down ? "IN PROGRESS WHEN LAST RECEIVED" : "IN PROGRESS";
  return roll.carriedOut ? "CARRIED OVER TO NEXT SHIFT" : "STILL ON THE MACHINE AT SHIFT END";
}

function rollLine(roll: RollRow): string {
  const pct = rollPercent(roll.counter, roll.set);
  const share = pct === null ? MISSING : `${pct}%`;
  return `Counter ${formatGroupedNumber(roll.counter)} · Set ${formatGroupedNumber(roll.set)} · ${share}`;
}

function rollRow(
  roll: RollRow,
  older: RollRow | undefined,
  context: HistoryDialogContext,
  down: boolean,
): RollDialogRow {
  const minutes = rollMinutes(roll, context);
  const startShown = !roll.carriedIn && usableStart(roll);
  const olderMinutes = older ? rollMinutes(older, context) : null;
  const gapMs = older ? roll.startedMs - older.endedMs : -1;
  return {
    n: String(roll.n),
    recordKey: `roll:${roll.n}`,
    started: startShown ? formatTimeSeconds(roll.startedMs) : MISSING,
    sDate: roll.carriedIn
      ? "Carried over from previous shift"
      : startShown
        ? formatDate(roll.startedMs)
        : "",
    ended: roll.inProgress ? MISSING : formatTimeSeconds(roll.endedMs),
    eDate: roll.inProgress
      ? roll.carriedOut && !stateUnknown(roll)
        ? "Carried over to next shift"
        : ""
      : formatDate(roll.endedMs),
    endLabel: "ENDED",
    dur: minutes === null ? MISSING : formatMinutes(minutes),
    state: stateOf(roll, context, down),
    state_ink: roll.complete ? "var(--run)" : "var(--stop)",
    line: rollLine(roll),
    gap:
      minutes !== null && olderMinutes !== null && gapMs >= 0
        ? `Gap after previous roll ${formatMinutes(gapMs / MINUTE_MS)}`
        : "",
  };
}

/** The set value: the panel's on a live window, else the newest roll's that has one. */
function setValue(source: RollsSource, context: HistoryDialogContext): number {
  if (context.live) {
    const live = context.machine?.target1 ?? 0;
    return Number.isFinite(live) && live > 0 ? live : 0;
  }
  const newest = [...source.rolls].sort((a, b) => b.endedMs - a.endedMs).find((r) => r.set > 0);
  return newest?.set ?? 0;
}

export function rollsDialogModel(
  context: HistoryDialogContext,
  source: RollsSource,
): RollsDialogModel {
  const restarted = context.tab === "current" && source.panelRestarted;
  const rows = source.loading ? [] : source.rolls;
  const finished = rows.filter((roll) => !roll.inProgress);
  const minutes = finished
    .map((roll) => rollMinutes(roll, context))
    .filter((value): value is number => value !== null);
  const figuresShown = source.ready && !source.failed && !restarted;
  const completed = finished.filter((roll) => roll.complete).length;
  const completedText =
    !figuresShown || (completed === 0 && !source.rollDetailComplete) ? MISSING : String(completed);
  const average =
    figuresShown && minutes.length > 0
      ? formatMinutes(minutes.reduce((a, b) => a + b, 0) / minutes.length)
      : MISSING;

  const set = setValue(source, context);
  const setText =
    source.loading || !source.rollDetailUsable
      ? ""
      : set > 0
        ? `Set value ${formatGroupedNumber(set)}`
        : context.live
          ? "No set value on the panel yet"
          : `Set value ${formatGroupedNumber(0)}`;

  const countLine = restarted
    ? PANEL_RESTARTED_TEXT
    : source.loading
      ? "Loading…"
      : source.failed
        ? RECORDS_FAILED_TEXT
        : source.rollDetailComplete
          ? `${rows.length} roll${rows.length === 1 ? "" : "s"}`
          : "";

  const newestFirst = [...rows].sort((a, b) => b.startedMs - a.startedMs || b.n - a.n);
  const down = machineDown(context);
  return {
    ...dialogFrame(context, "rolls", "ROLLS", "Rolls"),
    kind: "rolls",
    isRolls: true,
    ledger: [
      { label: "COMPLETED", value: completedText, sub: shiftWord(context.tab), ink: "var(--ink2)" },
      { label: "AVG TIME PER ROLL", value: average, sub: "start to end", ink: "var(--cy)" },
    ],
    setLine: [restarted ? PANEL_RESTARTED_TEXT : "", setText].filter(Boolean).join(" · "),
    countLine,
    emptyLine:
      rows.length === 0 && !source.loading && !source.failed ? "No rolls recorded yet" : "",
    rolls: newestFirst.map((roll, index) => rollRow(roll, newestFirst[index + 1], context, down)),
  };
}
