// The Shift Board page model: the day's shift bands with their counters, who is on each
// machine, the latest sign-ins, and the hand-over digest of the running shift.
import { STOP_REASONS } from "../../fleet/faults";
import { formatDurationCompact } from "../../fleet/feedClock";
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import { machineDisplayName, machineKey } from "../../fleet/machineIdentity";
import { DEMO_WORKER_ID } from "../../fleet/roster";
import type { StopReasonCountsState } from "../../history/useStopReasonCounts";
import { formatAgeShort } from "../../production/durationTexts";
import type { FleetHour } from "../../production/fleetRollups";
import type { ShiftInstance } from "../../production/shiftCalendar";
import {
  formatClockMinutes,
  MINUTES_PER_DAY,
  parseClockMinutes,
  windowLengthMinutes,
} from "../../production/shiftClock";
import type { FactoryShiftConfig, ShiftDefinition } from "../../production/shiftConfig";
import { formatMinutes } from "../../production/durationTexts";
import { formatGroupedNumber, MISSING } from "../../runtime/format";
import type { WorkerSession } from "../../workers/workerSession";
import { workerCode } from "../../workspace/shared/machineWords";
import type { ShiftFeed } from "../../workspace/workspacePrefs";
import { runningShiftTotal, shiftTotals, type RowWalk } from "./shiftBoardTotals";

export const FEED_ROWS = 12;
export const HOUR_MARKS = ["00:00", "06:00", "12:00", "18:00", "24:00"] as const;

export interface ShiftBoardInputs {
  shiftConfig: FactoryShiftConfig;
  activeShift: ShiftInstance | undefined;
  machines: readonly LiveMachine[];
  statusByKey: ReadonlyMap<string, MachineStatus>;
  sessions: readonly WorkerSession[];
  sessionsLoading: boolean;
  sessionsError: string | null;
  stopCounts: StopReasonCountsState;
  /** The running shift's counter walks over its stored rows, by live key. */
  runningWalks: ReadonlyMap<string, RowWalk>;
  hourly: readonly FleetHour[] | null;
  nowMs: number;
  onOpenMachine: (key: string) => void;
  feedMode: ShiftFeed;
  toggleFeed: () => void;
}

export interface ShiftBand {
  key: string;
  label: string;
  window: string;
  color: string;
  left: string;
  width: string;
  total: string;
  share: number;
  running: boolean;
}

export interface ShiftCard {
  label: string;
  window: string;
  color: string;
  total: string;
  share: number;
  running: boolean;
}

export interface NoShiftBand {
  label: string;
  window: string;
  length: string;
  pieces: { left: string; width: string }[];
}

export interface AssignRow {
  key: string;
  name: string;
  worker: string;
  code: string;
  source: string;
  ink: string;
  open: () => void;
}

export interface FeedRow {
  id: string;
  worker: string;
  card: string;
  machine: string;
  action: string;
  icon: string;
  ink: string;
  age: string;
}

export interface DigestRow {
  label: string;
  value: string;
  loading: boolean;
}

export interface ShiftBoardView {
  hourMarks: readonly string[];
  bands: ShiftBand[];
  shiftCards: ShiftCard[];
  hasNoShift: boolean;
  noShift: NoShiftBand | null;
  assign: AssignRow[];
  feedTitle: string;
  toggleFeed: () => void;
  feedLoading: boolean;
  feedEmpty: string;
  rfid: FeedRow[];
  digestNote: string;
  digest: DigestRow[];
}

const percent = (minutes: number) => `${((minutes / MINUTES_PER_DAY) * 100).toFixed(2)}%`;
const clockText = (minutes: number | undefined) => formatClockMinutes(minutes ?? 0);
const windowText = (start: number | undefined, end: number | undefined) =>
  `${clockText(start)} – ${clockText(end)}`;
const totalText = (total: number | null) => (total === null ? MISSING : formatGroupedNumber(total));

/** From the start, then after midnight when the window wraps; equal ends hold the whole day. */
function pieces(start: number, end: number): { left: string; width: string }[] {
  if (end > start) return [{ left: percent(start), width: percent(end - start) }];
  const first = { left: percent(start), width: percent(MINUTES_PER_DAY - start) };
  return end > 0 ? [first, { left: percent(0), width: percent(end) }] : [first];
}

const shiftLabel = (shift: ShiftDefinition) => shift.label || shift.name;

export function handoverTarget(
  shifts: readonly ShiftDefinition[],
  running: Pick<ShiftInstance, "start"> | undefined,
  zone: string,
): string {
  if (shifts.length === 0) return MISSING;
  const starts = shifts
    .map((shift, position) => ({ shift, position, start: parseClockMinutes(shift.start) }))
    .filter((item): item is typeof item & { start: number } => item.start !== undefined)
    .sort((a, b) => a.start - b.start || a.position - b.position);
  if (starts.length === 0) return shiftLabel(shifts[0]);
  const runningStart = running ? parseClockMinutes(running.start) : undefined;
  const next =
    (runningStart === undefined ? undefined : starts.find((item) => item.start > runningStart)) ??
    starts[0];
  const place = zone.trim() === "" ? "" : ` ${zone.split("/").pop()}`;
  return `${shiftLabel(next.shift)} · ${formatClockMinutes(next.start)}${place}`;
}

function bandsOf(inputs: ShiftBoardInputs, totals: readonly (number | null)[]) {
  const scale = Math.max(1, ...totals.map((total) => total ?? 0));
  const bands: ShiftBand[] = [];
  const cards: ShiftCard[] = [];
  inputs.shiftConfig.shifts.forEach((shift, index) => {
    const start = parseClockMinutes(shift.start);
    const end = parseClockMinutes(shift.end);
    const total = totals[index];
    const common = {
      label: shiftLabel(shift),
      window: windowText(start, end),
      color: shift.color,
      total: totalText(total),
      share: total === null ? 0 : Math.round((total / scale) * 100),
      running: inputs.activeShift?.index === index,
    };
    cards.push(common);
    if (start === undefined || end === undefined) return;
    pieces(start, end).forEach((piece, part) =>
      bands.push({
        ...common,
        ...piece,
        key: `${index}-${part}`,
        label: part === 0 ? common.label : "",
      }),
    );
  });
  return { bands, cards };
}

function noShiftOf(config: FactoryShiftConfig): NoShiftBand | null {
  const period = config.noShiftPeriods[0];
  if (!period) return null;
  const start = parseClockMinutes(period.start_time);
  const end = parseClockMinutes(period.end_time);
  if (start === undefined || end === undefined) return null;
  return {
    label: "No-shift window",
    window: windowText(start, end),
    length: formatMinutes(windowLengthMinutes(start, end)),
    pieces: start === end ? [{ left: "0.00%", width: "100.00%" }] : pieces(start, end),
  };
}

function assignRows(inputs: ShiftBoardInputs): AssignRow[] {
  return inputs.machines.map((machine) => {
    const key = machineKey(machine);
    const id = machine.operatorId;
    const signedIn = typeof id === "number" && Number.isFinite(id) && id > 0;
    const name = machine.operatorName?.trim() ?? "";
    const demo = signedIn && id === DEMO_WORKER_ID;
    return {
      key,
      name: machineDisplayName(machine),
      worker: name || (signedIn ? `Panel code ${id}` : "No worker signed in"),
      code: (signedIn && workerCode(id)) || MISSING,
      source: demo ? `Demo code ${DEMO_WORKER_ID}` : signedIn ? "Panel code" : MISSING,
      ink: demo ? "var(--ind)" : "var(--ink2)",
      open: () => inputs.onOpenMachine(key),
    };
  });
}

const sessionTime = (session: WorkerSession) => session.end_time ?? session.start_time;

/** The newest `FEED_ROWS` of the list and how many are older, without sorting all of it. */
function newestSessions(sessions: readonly WorkerSession[], handover: boolean) {
  const newest: WorkerSession[] = [];
  let count = 0;
  for (const session of sessions) {
    if (handover && session.status !== "completed") continue;
    count += 1;
    const time = sessionTime(session);
    if (newest.length === FEED_ROWS && time <= sessionTime(newest[FEED_ROWS - 1])) continue;
    let at = newest.length;
    while (at > 0 && sessionTime(newest[at - 1]) < time) at -= 1;
    newest.splice(at, 0, session);
    if (newest.length > FEED_ROWS) newest.pop();
  }
  return { newest, older: count - newest.length };
}

const SOURCE_WORDS: Readonly<Record<string, string>> = { manual: "Manual", rfid: "RFID" };
const STATUS_LOOK: Readonly<Record<string, { icon: string; ink: string }>> = {
  active: { icon: "login", ink: "var(--run)" },
  scheduled: { icon: "schedule", ink: "var(--stop)" },
  cancelled: { icon: "cancel", ink: "var(--off)" },
};
const ENDED_LOOK = { icon: "logout", ink: "var(--ink2)" };

function sessionDuration(session: WorkerSession, nowMs: number): string {
  if (session.status === "scheduled") return "Scheduled";
  if (session.status === "active")
    return `${formatDurationCompact(Math.max(0, nowMs - session.start_time))} so far`;
  const stored = session.duration_ms;
  const ms =
    typeof stored === "number" && Number.isFinite(stored)
      ? stored
      : session.end_time !== null
        ? session.end_time - session.start_time
        : 0;
  return formatDurationCompact(Math.max(0, ms));
}

function feedRows(
  inputs: ShiftBoardInputs,
  sessions: readonly WorkerSession[],
  names: ReadonlyMap<string, string>,
): FeedRow[] {
  return sessions.map((session) => {
    const code = workerCode(session.worker_id);
    const look = STATUS_LOOK[session.status] ?? ENDED_LOOK;
    const source = SOURCE_WORDS[session.source.toLowerCase()] ?? "Panel";
    return {
      id: session.id,
      worker: session.worker_name.trim() || code,
      card: code,
      machine: names.get(`${session.gateway_uid}|${session.slave_uid}`) ?? session.slave_uid,
      action: `${source} · ${sessionDuration(session, inputs.nowMs)}`,
      icon: look.icon,
      ink: look.ink,
      age: formatAgeShort(sessionTime(session), inputs.nowMs),
    };
  });
}

const COUNTED_STOP_KEYS = STOP_REASONS.map((reason) => reason.key).filter(
  (key) => key !== "roll_complete",
);

function digestOf(inputs: ShiftBoardInputs, runningTotal: number | null): DigestRow[] {
  const { stopCounts } = inputs;
  const stops = COUNTED_STOP_KEYS.reduce((sum, key) => sum + (stopCounts.counts[key] ?? 0), 0);
  const rolls = inputs.machines.reduce(
    (sum, machine) =>
      sum + (Number.isFinite(machine.completedRolls) ? (machine.completedRolls as number) : 0),
    0,
  );
  let down = 0;
  for (const status of inputs.statusByKey.values())
    if (status === "fault" || status === "stopped") down += 1;
  const countsEmpty = Object.keys(stopCounts.byMachine).length === 0;
  const row = (label: string, value: string, loading = false) => ({ label, value, loading });
  return [
    row("Counter this shift", totalText(inputs.activeShift ? runningTotal : null)),
    row("Completed rolls on panels", rolls > 0 ? formatGroupedNumber(rolls) : MISSING),
    row(
      "Stops logged",
      stops > 0 ? formatGroupedNumber(stops) : MISSING,
      countsEmpty && stopCounts.loading && stopCounts.error === null,
    ),
    row("Machines still down", String(down)),
    row(
      "Handover to",
      handoverTarget(inputs.shiftConfig.shifts, inputs.activeShift, inputs.shiftConfig.timezone),
    ),
  ];
}

function digestNote(stopCounts: StopReasonCountsState): string {
  if (stopCounts.error === null) return "";
  const remain = stopCounts.total > 0 || Object.keys(stopCounts.byMachine).length > 0;
  return `Stop history could not be read.${remain ? " Existing counts are the last available readings." : ""}`;
}

export function shiftBoardViewModel(inputs: ShiftBoardInputs): ShiftBoardView {
  const runningTotal = inputs.activeShift
    ? runningShiftTotal(inputs.machines, inputs.runningWalks)
    : null;
  const totals = shiftTotals(
    inputs.shiftConfig,
    inputs.activeShift,
    inputs.nowMs,
    runningTotal,
    inputs.hourly,
  );
  const { bands, cards } = bandsOf(inputs, totals);
  const noShift = noShiftOf(inputs.shiftConfig);
  const handover = inputs.feedMode === "handover";
  const { newest, older } = newestSessions(inputs.sessions, handover);
  const names = new Map<string, string>();
  for (const machine of inputs.machines)
    names.set(`${machine.gatewayUid}|${machine.nodeId}`, machineDisplayName(machine));
  const title = handover ? "Handovers" : "Worker sessions";
  return {
    hourMarks: HOUR_MARKS,
    bands,
    shiftCards: cards,
    hasNoShift: noShift !== null,
    noShift,
    assign: assignRows(inputs),
    feedTitle: `${title}${older > 0 ? ` · ${older} older` : ""}${handover ? " · click for recent" : " · click for handovers"}`,
    toggleFeed: inputs.toggleFeed,
    feedLoading: newest.length === 0 && inputs.sessionsLoading && inputs.sessionsError === null,
    feedEmpty:
      inputs.sessionsError !== null
        ? `Worker sessions unavailable. ${inputs.sessionsError}`
        : handover
          ? "No finished sessions yet."
          : "No worker sessions recorded yet.",
    rfid: feedRows(inputs, newest, names),
    digestNote: digestNote(inputs.stopCounts),
    digest: digestOf(inputs, runningTotal),
  };
}
