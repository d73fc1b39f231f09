// The Live screen's shift digest; idle on every other screen.
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import type { StatusByKey } from "../../fleet/status";
import type { FleetHour } from "../../production/fleetRollups";
import type { RollTally } from "../../production/rollTally";
import type { RunClock } from "../../production/runClock";
import type { ShiftInstance } from "../../production/shiftCalendar";
import { buildShiftDigest, type ShiftDigest } from "../../production/shiftDigest";
import type { WeeklyNormal } from "../../production/useFleetRollups";
import { liveShiftBasis } from "./liveShift/liveShiftRegion";
import { definePage, NO_PAGE_STATE } from "../../workspace/viewModel/pages";
import type { RegionContext } from "../../workspace/viewModel/types";

declare module "../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    /** Null off the Live screen. */
    shiftDigest: ShiftDigest | null;
  }
}

interface DigestInputs {
  live: boolean;
  machines?: readonly LiveMachine[];
  statusByKey?: StatusByKey;
  shift?: ShiftInstance;
  nowMs?: number;
  tallies?: ReadonlyMap<string, RollTally>;
  clocks?: ReadonlyMap<string, RunClock>;
  hours?: readonly FleetHour[] | null;
  hoursError?: string | null;
  hoursReadAtMs?: number | null;
  baseline?: WeeklyNormal | null;
  clocksLoading?: boolean;
  clocksError?: string | null;
  clocksWindowStartMs?: number | null;
  zone?: string;
  openMachine?: (key: string) => void;
}

const IDLE: DigestInputs = { live: false };

function digestInputs(ctx: RegionContext): DigestInputs {
  if (!ctx.flags.isLive) return IDLE;
  const history = ctx.input.shiftClocks;
  return {
    ...liveShiftBasis(ctx),
    hours: ctx.input.hourly,
    hoursError: ctx.input.hourlyError,
    hoursReadAtMs: ctx.input.hourlyReadAtMs,
    baseline: ctx.input.weekdayBaseline,
    clocksLoading: history.loading,
    clocksError: history.error,
    clocksWindowStartMs: history.shiftRowsWindowStartMs,
    zone: ctx.input.shiftConfig.timezone,
  };
}

function buildDigest(i: DigestInputs): ShiftDigest | null {
  if (!i.live) return null;
  const tallies = (i.machines ?? []).map((machine) => {
    const key = machineKey(machine);
    return {
      key,
      machine,
      status: i.statusByKey?.get(key) ?? "unknown",
      tally: i.tallies?.get(key),
    };
  });
  return buildShiftDigest({
    tallies,
    clocksByKey: i.clocks ?? new Map(),
    shift: i.shift,
    nowMs: i.nowMs ?? 0,
    hours: i.hours ?? null,
    hoursError: i.hoursError ?? null,
    hoursReadAtMs: i.hoursReadAtMs ?? null,
    baseline: i.baseline ?? null,
    clocksLoading: i.clocksLoading === true,
    clocksError: i.clocksError ?? null,
    clocksWindowStartMs: i.clocksWindowStartMs ?? null,
    zone: i.zone ?? "UTC",
    onOpen: i.openMachine ?? (() => {}),
  });
}

/** Drawn by the Live screen's page, between its figures and its floor panels. */
export const shiftDigestPage = definePage({
  key: "shiftDigest",
  useState: NO_PAGE_STATE,
  inputs: digestInputs,
  build: buildDigest,
  screens: [],
  View: null,
});
