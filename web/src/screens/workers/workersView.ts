// The Workers screen's record: the search, the sort, the summary strip, the insights and one
// card per listed worker, drawn from the per-worker facts and the sign-ins' saved figures.
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayName, type MachineRefIndex } from "../../fleet/machineIdentity";
import type { RosterWorker } from "../../fleet/roster";
import type { FleetShiftHistory } from "../../history/fleetShiftHistory";
import { formatHoursMinutes } from "../../production/durationTexts";
import { dayStartMs } from "../../production/productionDays";
import { measuredBasisNote, runTimeGradeLabel } from "../../production/runGrades";
import type { ShiftInstance } from "../../production/shiftCalendar";
import { formatDate, formatTimeSeconds, MISSING } from "../../runtime/format";
import { gradeLook } from "../../workspace/shared/statusStyles";
import {
  buildModalModel,
  CLOSED_MODAL,
  RECORDS_ERROR,
  type ModalModel,
} from "../../workspace/dialog/modalModel";
import type { ModalRequest } from "../../workspace/useWorkspaceUiState";
import type { WorkerSort } from "../../workspace/workspacePrefs";
import type { OperatorSessions } from "../../workspace/viewModel/useOperatorSessions";
import type { WorkerAttendance } from "../../workers/workerAttendance";
import {
  mannedFloorEfficiency,
  workerFacts,
  workerRunningUnmanned,
  type WorkerFacts,
} from "../../workers/workerFacts";
import { workerCode, workersMatchingQuery } from "../../workers/workerSearch";
import { openSessionsOfWorker, type WorkerSession } from "../../workers/workerSession";
import { sessionFigureTiles, type FigureTile } from "./sessionFigureTiles";
import type { WorkerSessionClocks } from "./useWorkerSessionClocks";
import type { WorkerDay } from "./workerDayLegs";
import { buildWorkerDayView, type WorkerDayView } from "./workerDayView";
import { buildWorkerHistory, type WorkerHistoryView } from "./workerHistory";
import { nextWorkerSort, sortWorkers, WORKER_SORT_TEXTS, workerDisplayName } from "./workerSort";

export interface WorkersViewInputs {
  roster: readonly RosterWorker[];
  /** Null while nothing reads the sign-ins. */
  feed: OperatorSessions | null;
  machines: readonly LiveMachine[];
  workerFleet: MachineRefIndex;
  shiftClocks: FleetShiftHistory;
  shift: ShiftInstance | undefined;
  nowMs: number;
  attendance: ReadonlyMap<number, WorkerAttendance>;
  query: string;
  sort: WorkerSort;
  setQuery: (query: string) => void;
  setSort: (sort: WorkerSort) => void;
  modal: ModalRequest | null;
  zone: string;
  historySessionId: string | null;
  setHistorySessionId: (id: string | null) => void;
  /** The open day's stretches and their clocks. */
  day: WorkerDay;
  dayClocks: WorkerSessionClocks;
  setModal: (modal: ModalRequest | null) => void;
  editWorker: (worker: RosterWorker) => void;
}

export interface WorkerInsight {
  icon: string;
  ink: string;
  title: string;
  body: string;
  loading: boolean;
}

export interface WorkerCard {
  workerId: number;
  name: string;
  initials: string;
  badge: string;
  state: string;
  state_ink: string;
  state_bg: string;
  chips: string[];
  hasMachines: boolean;
  /** "No machine this shift" shows in place of the chips. */
  idleNow: boolean;
  showFigures: boolean;
  eff: string;
  /** The bar's width in percent. */
  w: number;
  eff_ink: string;
  fill: string;
  grade: string;
  effTip: string;
  effLoading: boolean;
  stats: FigureTile[];
  statsLabel: string;
  statsLoading: boolean;
  statsTip: string;
  statsUpdated: string;
  /** The foot line. */
  startLine: string;
  loading: boolean;
  editAvailable: boolean;
  edit: () => void;
  historyAvailable: boolean;
  history: () => void;
}

export interface WorkersView {
  total: number;
  onShift: string;
  idle: string;
  attendanceLoading: boolean;
  efficiencyLoading: boolean;
  avgEff: number | null;
  avgEffLabel: string;
  avgEffTip: string;
  unmanned: number;
  unmannedInk: string;
  unmannedTip: string;
  shiftLabel: string;
  historyNotice: string;
  query: string;
  onQuery: (query: string) => void;
  sortLabel: string;
  sortTip: string;
  sortNext: string;
  sortAria: string;
  cycleSort: () => void;
  openAdd: () => void;
  openBulk: () => void;
  insights: WorkerInsight[];
  list: WorkerCard[];
  emptyText: string;
  /** The open worker dialog, the history with its records; closed when none is. */
  dialog: ModalModel;
  /** The one-day dialog's body while it is open. */
  day: WorkerDayView | null;
  closeDialog: () => void;
}

export const SIGN_IN_ERROR_NOTICE =
  "Worker history could not be fully checked. Attendance, sign-ins and worker figures are unavailable. ";
export const NO_MATCH_TEXT = "No worker matches that search.";
export const NO_WORKERS_TEXT =
  "No workers yet — press Add worker to create the first card. Workers sign in on the machine keypad with their panel code.";
const STATS_TIP =
  "The worker's own sign-in periods, including machine changes. Completed faults and roll cuts are averaged; No Reason time is added. Saved cloud figures remain available when a machine is offline.";
const READING_RECORDS = "Reading the worker's sign-in records.";

const ON_SHIFT_INK = "var(--run)";
const ON_SHIFT_BG = "rgba(16,185,129,.14)";
const QUIET_INK = "var(--ink3)";
const QUIET_BG = "rgba(130,145,165,.14)";

const NOON_MS = 12 * 3_600_000;
const counted = (n: number, one: string, many: string) => `${n}${n === 1 ? one : many}`;
const percent = (pct: number | null) => (pct === null ? MISSING : `${Math.round(pct)}%`);

/** The achieved percentage, or null when the worker has no figure. */
const figureOf = (f: WorkerFacts) => (f.numbers.machineCount > 0 ? f.numbers.achievedPct : null);

function initialsOf(name: string): string {
  return name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => word[0].toUpperCase())
    .join("");
}

function handOverSentence(f: WorkerFacts): string {
  const n = f.handedOver.length;
  if (n === 0) return "";
  return n === 1
    ? "One of their machines is left out of these figures, because another worker was signed in on it during this window."
    : `${n} of their machines are left out of these figures, because another worker was signed in on them during this window.`;
}

const joined = (...parts: string[]) => parts.filter(Boolean).join(" ");

function efficiencyTip(f: WorkerFacts, clocksLoading: boolean): string {
  const pct = figureOf(f);
  const n = f.numbers.machineCount;
  const handOver = handOverSentence(f);
  if (clocksLoading && pct === null)
    return "Still reading this shift's history for their machines.";
  if (n === 0)
    return (
      handOver || "This worker is not signed in on any machine, so there is nothing to measure."
    );
  if (pct === null)
    return joined(
      "None of their machines could be reached this shift, so there is no figure. A blank is not a zero.",
      handOver,
    );
  const { runMs, pwrMs, unknownMs, offlineMs } = f.numbers;
  const basis = unknownMs > 0 ? "known to be running or stopped" : "powered on";
  const note = measuredBasisNote(f.numbers);
  return (
    `Run time ${formatHoursMinutes(runMs)} out of ${formatHoursMinutes(pwrMs - unknownMs)} ${basis}, ` +
    `added up across ${counted(n, " machine", " machines")}.` +
    (offlineMs > 0
      ? ` ${formatHoursMinutes(offlineMs)} nobody could reach the machines is left out of both — we do not know why, so it is not counted against anyone.`
      : "") +
    (note ? ` Efficiency ${note}. Only confirmed running/stopped time is used.` : "") +
    (handOver ? ` ${handOver}` : "")
  );
}

interface CardContext {
  loading: boolean;
  error: string | null;
  clocksLoading: boolean;
  sessions: readonly WorkerSession[];
  feed: OperatorSessions | null;
  inputs: WorkersViewInputs;
}

const NO_ANSWERS = new Map();
const NO_SESSIONS: readonly WorkerSession[] = [];

function workerCard(f: WorkerFacts, ctx: CardContext): WorkerCard {
  const { loading, error, clocksLoading } = ctx;
  const name = workerDisplayName(f);
  const onShift = f.since !== null;
  const state = loading
    ? "Loading"
    : error !== null
      ? "UNKNOWN"
      : onShift
        ? "ON SHIFT"
        : "OFF SHIFT";
  const live = state === "ON SHIFT";
  const pct = figureOf(f);
  const gradable = pct !== null && f.numbers.gradable;
  const look = gradeLook(pct, gradable);
  const effLoading = clocksLoading && pct === null && f.numbers.machineCount > 0;
  const open = openSessionsOfWorker(ctx.sessions, f.op.worker_id);
  const answers = ctx.feed?.figures ?? NO_ANSWERS;
  const figures = sessionFigureTiles(open, answers);
  const waiting = loading && figures.figures.length === 0;
  const stats = waiting
    ? figures.tiles.map((t) => ({ ...t, value: "Loading", tip: READING_RECORDS, loading: true }))
    : figures.tiles;
  const savedAt = Math.min(...figures.figures.map((m) => m.computed_at_ms));
  const settled = figures.figures.length > 0 && !figures.anyLoading && !loading;
  const machines = f.mine.length;
  return {
    workerId: f.op.worker_id,
    name,
    initials: initialsOf(name),
    badge: workerCode(f.op.worker_id) + (f.isDemo ? " · DEMO" : ""),
    state,
    state_ink: live ? ON_SHIFT_INK : QUIET_INK,
    state_bg: live ? ON_SHIFT_BG : QUIET_BG,
    chips: f.mine.slice(0, 6).map(machineDisplayName),
    hasMachines: machines > 0,
    idleNow: !loading && machines === 0,
    showFigures: loading || (onShift && error === null),
    eff: effLoading ? "…" : percent(pct),
    w: loading || pct === null ? 0 : Math.round(pct),
    eff_ink: look.color,
    fill: look.fill,
    grade: gradable ? runTimeGradeLabel(pct) : "",
    effTip: efficiencyTip(f, clocksLoading),
    effLoading,
    stats,
    statsLabel: "SIGNED-IN PERIOD · SO FAR",
    statsLoading: stats.some((t) => t.loading),
    statsTip: STATS_TIP,
    statsUpdated: settled ? `Saved ${formatDate(savedAt)} ${formatTimeSeconds(savedAt)}` : "",
    startLine: loading
      ? "Reading sign-ins"
      : error !== null
        ? "Sign-in records unavailable"
        : machines > 0
          ? counted(machines, " machine", " machines")
          : "Off shift",
    loading,
    editAvailable: !f.isDemo,
    edit: () => ctx.inputs.editWorker(f.op),
    historyAvailable: error === null,
    history: () => {
      ctx.inputs.setHistorySessionId(null);
      ctx.inputs.setModal({ kind: "workerHistory", workerId: String(f.op.worker_id) });
    },
  };
}

interface InsightFacts {
  facts: readonly WorkerFacts[];
  unmanned: readonly LiveMachine[];
  floorPct: number | null;
  clocksLoading: boolean;
  inShift: boolean;
  onShift: number;
}

const READING_SIGN_INS: WorkerInsight = {
  icon: "schedule",
  ink: QUIET_INK,
  title: "Reading worker sign-ins",
  body: "Reading the current worker assignments and history.",
  loading: true,
};

function insightsOf(x: InsightFacts): WorkerInsight[] {
  const out: WorkerInsight[] = [];
  const n = x.unmanned.length;
  if (n > 0) {
    const names = x.unmanned.slice(0, 4).map(machineDisplayName).join(", ");
    out.push({
      icon: "warning",
      ink: "var(--off)",
      title: n === 1 ? "1 machine has nobody signed in" : `${n} machines have nobody signed in`,
      body: `${names}${n > 4 ? " and others" : ""} — knitting, but the shift will not be credited to any worker.`,
      loading: false,
    });
  }
  const graded = x.facts.filter((f) => !f.isDemo && figureOf(f) !== null && f.numbers.gradable);
  if (graded.length >= 2) {
    const best = graded.reduce((a, b) => ((figureOf(b) ?? 0) > (figureOf(a) ?? 0) ? b : a));
    out.push({
      icon: "trending_up",
      ink: "var(--run)",
      title: `${workerDisplayName(best)} is ahead at ${percent(figureOf(best))}`,
      body: `Across ${counted(best.numbers.machineCount, " machine", " machines")}, against ${percent(x.floorPct)} for the floor as a whole.`,
      loading: false,
    });
  }
  const unreached = x.clocksLoading
    ? 0
    : x.facts.filter((f) => f.mine.length > 0 && f.numbers.machineCount > 0 && figureOf(f) === null)
        .length;
  if (unreached > 0)
    out.push({
      icon: "cloud_off",
      ink: "var(--dis)",
      title:
        unreached === 1
          ? "1 worker's machines could not be reached"
          : `${unreached} workers' machines could not be reached`,
      body: "Run-time efficiency is unavailable where machine records are missing. Saved fault, roll-cut and No Reason figures still appear when available.",
      loading: false,
    });
  if (out.length > 0) return out;
  if (x.clocksLoading)
    return [
      {
        icon: "schedule",
        ink: QUIET_INK,
        title: "Reading this shift",
        body: "Working out each worker's run time from the machines' own history.",
        loading: true,
      },
    ];
  if (!x.inShift)
    return [
      {
        icon: "bedtime",
        ink: QUIET_INK,
        title: "Outside shift hours",
        body: "No shift is running right now, so there is nothing to measure on the floor.",
        loading: false,
      },
    ];
  if (x.onShift === 0)
    return [
      {
        icon: "person_off",
        ink: QUIET_INK,
        title: "Nobody is signed in",
        body: "No worker is on a machine right now, so this shift has nothing to report yet.",
        loading: false,
      },
    ];
  return [
    {
      icon: "check_circle",
      ink: "var(--run)",
      title: "Nothing needs your attention here",
      body: `${counted(x.onShift, " worker", " workers")} on shift, every running machine has somebody signed in, and no roll has been left standing.`,
      loading: false,
    },
  ];
}

function floorTip(mannedMachines: number): string {
  return mannedMachines === 0
    ? "Nobody is signed in on any machine, so there is nothing to measure."
    : `Run time divided by powered-on time across the ${counted(mannedMachines, " machine", " machines")} that have somebody signed in. Time nobody could reach the machine is left out of both.`;
}

/** The shift's label without its bracketed times, upper-cased. */
function windowLabel(shift: ShiftInstance | undefined): string {
  const label = shift?.label.replace(/\s*\([^)]*\)/g, "").trim() ?? "";
  return label ? `${label} · so far`.toUpperCase() : "NO WINDOW";
}

interface DialogFacts {
  /** Every active worker, whatever the search. */
  facts: readonly WorkerFacts[];
  sessions: readonly WorkerSession[];
  loading: boolean;
  error: string | null;
}

// Found by id: the list under the dialog sorts and filters live, and must not change its worker.
function historyOf(inputs: WorkersViewInputs, x: DialogFacts): WorkerHistoryView | null {
  if (inputs.modal?.kind !== "workerHistory") return null;
  const id = Number(inputs.modal.workerId);
  const f = x.facts.find((w) => w.op.worker_id === id);
  if (!f) return null;
  return buildWorkerHistory({
    workerId: id,
    name: workerDisplayName(f),
    code: workerCode(id),
    isDemo: f.isDemo,
    sessions: x.sessions.filter((s) => s.worker_id === id),
    attendance: f.attendance,
    figures: inputs.feed?.figures ?? NO_ANSWERS,
    machines: inputs.machines,
    nowMs: inputs.nowMs,
    zone: inputs.zone,
    errorNotice: x.error !== null ? SIGN_IN_ERROR_NOTICE + x.error : "",
    openDay: (ymd) => inputs.setModal({ kind: "workerDay", ymd, workerId: String(id) }),
  });
}

function dayTitle(inputs: WorkersViewInputs, ymd: string, workerId: string): string {
  const id = Number(workerId);
  const worker = inputs.roster.find((w) => w.worker_id === id);
  const name = worker?.name.trim() || `W${workerId.padStart(4, "0")}`;
  const midnight = dayStartMs(ymd, inputs.zone);
  return typeof midnight === "number" ? `${name} · ${formatDate(midnight + NOON_MS)}` : name;
}

function dialogFrame(
  inputs: WorkersViewInputs,
  history: WorkerHistoryView | null,
  x: DialogFacts,
): ModalModel {
  if (!inputs.modal) return CLOSED_MODAL;
  const failed = x.error !== null;
  return buildModalModel(inputs.modal, {
    builders: {
      workerHistory: (request) => ({
        kind: "workerHistory",
        icon: "calendar_month",
        width: "620px",
        sub: "WORKER HISTORY",
        title: history?.title ?? "Worker history",
        isWkHistory: true,
        recordScope: request.kind === "workerHistory" ? `worker:${request.workerId}` : "",
        note: history?.note ?? "",
        rows: history?.recent ?? [],
        calendar: history?.calendar ?? [],
        onSelectRecord: inputs.setHistorySessionId,
      }),
      workerDay: (request) => ({
        kind: "workerDay",
        icon: "calendar_month",
        width: "660px",
        sub: "ONE DAY",
        title: request.kind === "workerDay" ? dayTitle(inputs, request.ymd, request.workerId) : "",
        isWorkerDay: true,
        recordsPending: x.loading,
        recordsFailed: failed,
        recordsError: failed ? RECORDS_ERROR : "",
      }),
    },
    records: { pending: x.loading, failed: x.error !== null },
    data: null,
  });
}

export function buildWorkersView(inputs: WorkersViewInputs): WorkersView {
  const { feed, shiftClocks, nowMs, shift, sort, query } = inputs;
  const error = feed?.error ?? null;
  const loading = (feed?.loading ?? false) && error === null;
  const clocksLoading = shiftClocks.loading;
  const sessions = feed?.sessions ?? NO_SESSIONS;
  const facts = workerFacts({
    roster: inputs.roster,
    sessions,
    sessionsError: error,
    machines: inputs.machines,
    workerFleet: inputs.workerFleet,
    shiftClocks,
    window: shift ? { startMs: shift.startMs, endMs: shift.endMs } : null,
    nowMs,
    attendance: inputs.attendance,
  });
  const listed = new Set(workersMatchingQuery(inputs.roster, query).map((w) => w.worker_id));
  const sorted = sortWorkers(
    facts.filter((f) => listed.has(f.op.worker_id)),
    sort,
  );
  const onShift = facts.filter((f) => f.since !== null).length;
  const figuresHidden = loading || error !== null;
  const floor = mannedFloorEfficiency(inputs.machines, shiftClocks.byKey, nowMs);
  const avgEff = floor.achievedPct === null ? null : Math.round(floor.achievedPct);
  const unmanned = workerRunningUnmanned(inputs.machines, nowMs);
  const texts = WORKER_SORT_TEXTS[sort];
  const next = nextWorkerSort(sort);
  const nextLabel = WORKER_SORT_TEXTS[next].label;
  const ctx: CardContext = { loading, error, clocksLoading, sessions, feed, inputs };
  const list = sorted.map((f) => workerCard(f, ctx));
  const dialogFacts: DialogFacts = { facts, sessions, loading, error };
  const history = historyOf(inputs, dialogFacts);
  const day =
    inputs.modal?.kind === "workerDay" && error === null
      ? buildWorkerDayView({
          day: inputs.day,
          clocks: inputs.dayClocks,
          machines: inputs.machines,
          nowMs,
          zone: inputs.zone,
        })
      : null;
  return {
    total: facts.length,
    onShift: figuresHidden ? MISSING : String(onShift),
    idle: figuresHidden ? MISSING : String(facts.length - onShift),
    attendanceLoading: loading,
    efficiencyLoading: clocksLoading,
    avgEff,
    avgEffLabel: avgEff !== null ? `${avgEff}%` : clocksLoading ? "…" : MISSING,
    avgEffTip: floorTip(floor.mannedMachines),
    unmanned: unmanned.length,
    unmannedInk: unmanned.length > 0 ? "var(--off)" : "var(--ink)",
    unmannedTip:
      unmanned.length > 0
        ? `${unmanned.map(machineDisplayName).join(", ")} — knitting with nobody signed in on the panel.`
        : "Every machine that is running has a worker signed in on it.",
    shiftLabel: windowLabel(shift),
    historyNotice: error !== null ? SIGN_IN_ERROR_NOTICE + error : "",
    query,
    onQuery: inputs.setQuery,
    sortLabel: texts.label,
    sortTip: `Sort workers\n${texts.tip}\nClick to switch to ${nextLabel}.`,
    sortNext: nextLabel,
    sortAria: `Sort: ${texts.label}. ${texts.tip}. Click to switch to ${nextLabel}.`,
    cycleSort: () => inputs.setSort(next),
    openAdd: () => inputs.setModal({ kind: "addWorker" }),
    openBulk: () => inputs.setModal({ kind: "bulkWorker" }),
    insights: loading
      ? [READING_SIGN_INS]
      : insightsOf({
          facts,
          unmanned,
          floorPct: floor.achievedPct,
          clocksLoading,
          inShift: shift !== undefined,
          onShift,
        }),
    list,
    emptyText: list.length > 0 ? "" : query.trim() ? NO_MATCH_TEXT : NO_WORKERS_TEXT,
    dialog: dialogFrame(inputs, history, dialogFacts),
    day,
    closeDialog: () => inputs.setModal(null),
  };
}
