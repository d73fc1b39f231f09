// The floor's last hours and the weekly normal of the running shift, read from the gateways'
// hourly summary documents only while the window is visible.
import { useEffect, useRef, useState } from "react";
import { readIdRange, type IdRangeReader } from "../runtime/documents";
import { factoryTimeZone, HOUR_MS } from "../runtime/time";
import {
  fleetHoursOf,
  hourKeyOf,
  sameWindowWeeksAgo,
  weeklyTotalsOver,
  weeklyWindow,
  wholeHoursIn,
  type CountedHour,
  type FleetHour,
  type HourlyDocument,
  type TimeWindow,
} from "./fleetRollups";

export const FLEET_HOURLY_REFRESH_MS = 900_000;
export const FLEET_HOURLY_FAILED_TEXT = "Could not load fleet history";
export const WEEKLY_NORMAL_FAILED_TEXT = "Could not read the past weeks";
export const WEEKS_COMPARED = 4;

export interface FleetHourly {
  loading: boolean;
  hours: FleetHour[];
  error: string | null;
  /** When the hours shown were asked for: an hour that had not ended then is half-written. */
  readAtMs: number | null;
}

export interface WeeklyNormal {
  loading: boolean;
  normal: number | null;
  /** The non-zero weekly totals, newest week first. */
  weeks: number[];
  fromMs: number | null;
  toMs: number | null;
  /** Each past week's counted hours moved onto the current side's clock, newest week first. */
  pastWeeks: CountedHour[][];
  error: string | null;
}

const NO_HOURS: FleetHourly = { loading: false, hours: [], error: null, readAtMs: null };

export const IDLE_WEEKLY_NORMAL: WeeklyNormal = {
  loading: false,
  normal: null,
  weeks: [],
  fromMs: null,
  toMs: null,
  pastWeeks: [],
  error: null,
};

export interface RollupSources {
  read?: IdRangeReader;
  zone?: string;
  now?: () => number;
}

const hourlyPath = (gatewayUid: string) => ["device_telemetry", gatewayUid, "history_hourly"];

const messageOf = (error: unknown) =>
  error instanceof Error && error.message ? error.message : FLEET_HOURLY_FAILED_TEXT;

/** Gateways are read one after the other, so a large factory does not open every query at once. */
async function readEachGateway(
  gatewayUids: readonly string[],
  ask: (gatewayUid: string) => Promise<HourlyDocument[]>,
): Promise<HourlyDocument[][]> {
  const answers: HourlyDocument[][] = [];
  for (const gatewayUid of gatewayUids) answers.push(await ask(gatewayUid));
  return answers;
}

export function useFleetHourly(
  gatewayUids: readonly string[],
  hours: number,
  refresh: boolean,
  { read = readIdRange, zone = factoryTimeZone(), now = Date.now }: RollupSources = {},
): FleetHourly {
  const [state, setState] = useState<FleetHourly>(NO_HOURS);
  const gatewayKey = gatewayUids.join("\n");
  const nowRef = useRef(now);
  nowRef.current = now;

  useEffect(() => {
    const gateways = gatewayKey ? gatewayKey.split("\n") : [];
    if (gateways.length === 0) {
      setState(NO_HOURS);
      return undefined;
    }
    if (!refresh) return undefined;
    let mounted = true;
    const load = async () => {
      setState((previous) => ({ ...previous, loading: true }));
      const readAtMs = nowRef.current();
      const fromId = hourKeyOf(readAtMs - hours * HOUR_MS);
      try {
        const answers = await readEachGateway(gateways, (gatewayUid) =>
          read({ path: hourlyPath(gatewayUid), fromId, limit: hours + 4 }),
        );
        if (mounted)
          setState({
            loading: false,
            hours: fleetHoursOf(answers.flat(), zone),
            error: null,
            readAtMs,
          });
      } catch (error) {
        if (mounted)
          setState((previous) => ({ ...previous, loading: false, error: messageOf(error) }));
      }
    };
    void load();
    const timer = setInterval(() => void load(), FLEET_HOURLY_REFRESH_MS);
    return () => {
      mounted = false;
      clearInterval(timer);
    };
  }, [gatewayKey, hours, refresh, read, zone]);

  return state;
}

interface PastWeek {
  counted: FleetHour[];
  past: TimeWindow;
}

async function pastWeekHours(
  gatewayUids: readonly string[],
  window: TimeWindow,
  weeksBack: number,
  zone: string,
  read: IdRangeReader,
): Promise<PastWeek> {
  const past = sameWindowWeeksAgo(window, weeksBack, zone);
  const wholeHours = Math.max(1, Math.round((past.toMs - past.fromMs) / HOUR_MS));
  const answers = await readEachGateway(gatewayUids, (gatewayUid) =>
    read({
      path: hourlyPath(gatewayUid),
      fromId: hourKeyOf(past.fromMs),
      toId: hourKeyOf(past.toMs),
      limit: wholeHours + 4,
    }),
  );
  // each gateway on its own: its older-key hours give way only to its own newer ones
  const counted = answers.flatMap((documents) => wholeHoursIn(fleetHoursOf(documents, zone), past));
  return { counted, past };
}

/** The weekly normal of a window, or the idle value when no past hour lies wholly inside it. */
export async function readWeeklyNormal(
  gatewayUids: readonly string[],
  window: TimeWindow,
  zone: string,
  read: IdRangeReader,
): Promise<WeeklyNormal> {
  const weeks: PastWeek[] = [];
  for (let weeksBack = 1; weeksBack <= WEEKS_COMPARED; weeksBack += 1)
    weeks.push(await pastWeekHours(gatewayUids, window, weeksBack, zone, read));
  const pastWeeks = weeks.map(({ counted, past }) =>
    counted.map((hour) => ({
      startMs: hour.startMs + window.fromMs - past.fromMs,
      production: hour.production,
    })),
  );
  if (pastWeeks.every((hours) => hours.length === 0)) return IDLE_WEEKLY_NORMAL;
  return {
    loading: false,
    ...weeklyTotalsOver(pastWeeks, window),
    fromMs: window.fromMs,
    toMs: window.toMs,
    pastWeeks,
    error: null,
  };
}

export function useWeeklyNormal(
  gatewayUids: readonly string[],
  shiftStartMs: number | null,
  nowMs: number,
  enabled: boolean,
  { read = readIdRange, zone = factoryTimeZone() }: RollupSources = {},
): WeeklyNormal {
  const [state, setState] = useState<WeeklyNormal>(IDLE_WEEKLY_NORMAL);
  const readKeyRef = useRef("");
  const sequenceRef = useRef(0);
  const window = shiftStartMs === null ? undefined : weeklyWindow(shiftStartMs, nowMs, zone);
  const gatewayKey = gatewayUids.join("\n");
  const readKey =
    window && gatewayKey ? [gatewayKey, zone, window.fromMs, window.toMs].join("|") : "";

  useEffect(() => {
    if (!readKey || !window) {
      readKeyRef.current = "";
      sequenceRef.current += 1;
      setState(IDLE_WEEKLY_NORMAL);
      return;
    }
    if (!enabled || readKeyRef.current === readKey) return;
    readKeyRef.current = readKey;
    const sequence = ++sequenceRef.current;
    setState((previous) => ({ ...previous, loading: previous.normal === null, error: null }));
    readWeeklyNormal(gatewayKey.split("\n"), window, zone, read).then(
      (next) => {
        if (sequence === sequenceRef.current) setState(next);
      },
      () => {
        if (sequence !== sequenceRef.current) return;
        // a later bound or gateway change reads again
        readKeyRef.current = "";
        setState((previous) => ({ ...previous, loading: false, error: WEEKLY_NORMAL_FAILED_TEXT }));
      },
    );
    // the window is part of the read key
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [readKey, enabled, read]);

  return state;
}
