// The "One day" dialog's texts: the day's total, one row per stretch with how its machine ran
// over exactly that stretch, and the foot line saying what the figures cover.
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayName, machineRef } from "../../fleet/machineIdentity";
import { formatHoursMinutes } from "../../production/durationTexts";
import { dayStartMs } from "../../production/productionDays";
import { isGradeable, runTimeGradeLabel } from "../../production/runGrades";
import { formatTime, MISSING } from "../../runtime/format";
import { gradeLook } from "../../workspace/shared/statusStyles";
import { machinesByRef } from "../../workers/machineHolders";
import type { WorkerSessionClocks } from "./useWorkerSessionClocks";
import type { WorkerDay, WorkerDayLeg } from "./workerDayLegs";
import type { LegClock } from "./workerLegClocks";

export interface DayFigure {
  label: string;
  value: string;
}

export interface WorkerDayRow {
  id: string;
  machine: string;
  from: string;
  to: string;
  duration: string;
  /** How the stretch meets the day's edges, or empty. */
  edgeNote: string;
  figure: string;
  graded: boolean;
  grade: string;
  ink: string;
  fill: string;
  /** The bar's width in percent. */
  w: number;
  figures: DayFigure[];
  detail: string;
}

export interface WorkerDayView {
  total: string;
  rows: WorkerDayRow[];
  foot: string;
}

export interface WorkerDayViewInputs {
  day: WorkerDay;
  clocks: WorkerSessionClocks;
  machines: readonly LiveMachine[];
  nowMs: number;
  zone: string;
}

const NOW_WITHIN_MS = 60_000;
const READING = "Reading this machine's history for that stretch…";
const READ_FAILED = "This machine's history could not be read for that stretch.";
const NO_FIGURE =
  "This machine reported nothing over that stretch, so there is no figure — not a zero.";

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;
const isMidnight = (ms: number, zone: string) => dayStartMs(ms, zone) === ms;

function totalLine(day: WorkerDay): string {
  const machines = new Set(day.windows.map((l) => `${l.gatewayUid}_${l.nodeId}`)).size;
  return (
    `${formatHoursMinutes(day.totalMs)} signed in · ${plural(machines, "machine")}` +
    (day.windows.length > machines ? ` · ${day.windows.length} stretches` : "") +
    (day.omitted > 0 ? ` · ${day.omitted} more not measured` : "")
  );
}

function edgeNote(leg: WorkerDayLeg, day: WorkerDay): string {
  const early = leg.sessionStartMs <= day.dayStartMs;
  const late = leg.sessionEndMs >= day.dayEndMs;
  if (early && late) return "Signed in before this day began, and still signed in at the end of it";
  if (early) return "Already signed in when the day began";
  if (late) return "Still signed in at the end of the day";
  return "";
}

function figureOf(clock: LegClock | undefined) {
  const c = clock?.clocks ?? null;
  if (clock?.loading && !c) return { figure: "…", pct: null, detail: READING };
  if (clock?.error) return { figure: MISSING, pct: null, detail: READ_FAILED };
  if (!c || !clock?.hasSamples || c.effPct === null)
    return { figure: MISSING, pct: null, detail: NO_FIGURE };
  return { figure: `${Math.round(c.effPct)}%`, pct: c.effPct, detail: "" };
}

function dayRow(
  leg: WorkerDayLeg,
  x: WorkerDayViewInputs,
  fleet: ReadonlyMap<string, LiveMachine>,
): WorkerDayRow {
  const { day, zone } = x;
  const ref = machineRef(leg.gatewayUid, leg.nodeId);
  const live = ref ? fleet.get(ref.key) : undefined;
  const clock = x.clocks.byId.get(leg.id);
  const shown = figureOf(clock);
  const c = clock?.clocks ?? null;
  const graded = shown.pct !== null && c !== null && clock?.hasSamples === true && isGradeable(c);
  const look = gradeLook(shown.pct, graded);
  const start = leg.sessionStartMs;
  const end = leg.sessionEndMs;
  const figures: DayFigure[] =
    c && clock?.hasSamples
      ? [
          { label: "RUN", value: formatHoursMinutes(c.runMs) },
          { label: "STOP", value: formatHoursMinutes(c.stopMs) },
          ...(c.offlineMs > 0
            ? [{ label: "OFFLINE", value: formatHoursMinutes(c.offlineMs) }]
            : []),
        ]
      : [];
  return {
    id: leg.id,
    machine: live ? machineDisplayName(live) : leg.nodeId,
    from: start <= day.dayStartMs && isMidnight(start, zone) ? "Midnight" : formatTime(start),
    to:
      end >= day.dayEndMs && isMidnight(end, zone)
        ? "Midnight"
        : Math.abs(x.nowMs - end) <= NOW_WITHIN_MS
          ? "Now"
          : formatTime(end),
    duration: formatHoursMinutes(end - start),
    edgeNote: edgeNote(leg, day),
    figure: shown.figure,
    graded,
    grade: graded && shown.pct !== null ? runTimeGradeLabel(shown.pct) : "",
    ink: look.color,
    fill: look.fill,
    w: graded && shown.pct !== null ? Math.round(shown.pct) : 0,
    figures,
    detail: shown.detail,
  };
}

export function buildWorkerDayView(x: WorkerDayViewInputs): WorkerDayView {
  const fleet = machinesByRef(x.machines);
  const rows = x.day.windows.map((leg) => dayRow(leg, x, fleet));
  const offline = rows.some((r) => r.figures.some((f) => f.label === "OFFLINE"));
  return {
    total: totalLine(x.day),
    rows,
    foot:
      rows.length === 0
        ? "No sign-in recorded on this day."
        : offline
          ? "Each figure covers only the time this worker was signed in on that machine. Time nobody could reach a machine is left out of its percentage."
          : "Each figure covers only the time this worker was signed in on that machine.",
  };
}
