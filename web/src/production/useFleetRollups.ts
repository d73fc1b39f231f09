// The floor's last hours and the weekly normal of the running shift, read from the gateways'
// hourly summary documents only while the window is visible.
import { useEffect, useRef, useState } from "react";
import { readIdRange, type IdRangeReader } from "../runtime/documents";
import { factoryTimeZone, HOUR_MS } from "../runtime/time";
import {
  fleetHoursOf,
  hourKeyOf,
  median,
  productionOf,
  sameWindowWeeksAgo,
  weeklyWindow,
  wholeHoursIn,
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
}

export interface WeeklyNormal {
  loading: boolean;
  normal: number | null;
  /** The non-zero weekly totals, newest week first. */
  weeks: number[];
  fromMs: number | null;
  toMs: number | null;
  /** The first counted hour's start and the last one's end, on the current side. */
  countedFromMs: number | null;
  countedToMs: number | null;
  error: string | null;
}

export const IDLE_WEEKLY_NORMAL: WeeklyNormal = {
  loading: false,
  normal: null,
  weeks: [],
  fromMs: null,
  toMs: null,
  countedFromMs: null,
  countedToMs: null,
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
  const [state, setState] = useState<FleetHourly>({ loading: false, hours: [], error: null });
  const gatewayKey = gatewayUids.join("\n");
  const nowRef = useRef(now);
  nowRef.current = now;

  useEffect(() => {
    const gateways = gatewayKey ? gatewayKey.split("\n") : [];
    if (gateways.length === 0) {
      setState({ loading: false, hours: [], error: null });
      return undefined;
    }
    if (!refresh) return undefined;
    let mounted = true;
    const load = async () => {
      setState((previous) => ({ ...previous, loading: true }));
      const fromId = hourKeyOf(nowRef.current() - hours * HOUR_MS);
      try {
        const answers = await readEachGateway(gateways, (gatewayUid) =>
          read({ path: hourlyPath(gatewayUid), fromId, limit: hours + 4 }),
        );
        if (mounted)
          setState({ loading: false, hours: fleetHoursOf(answers.flat(), zone), error: null });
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

interface WeekProduction {
  production: number;
  counted: FleetHour[];
  past: TimeWindow;
}

async function weekProduction(
  gatewayUids: readonly string[],
  window: TimeWindow,
  weeksBack: number,
  zone: string,
  read: IdRangeReader,
): Promise<WeekProduction> {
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
  return { production: productionOf(counted), counted, past };
}

/** The weekly normal of a window, or the idle value when no past hour lies wholly inside it. */
export async function readWeeklyNormal(
  gatewayUids: readonly string[],
  window: TimeWindow,
  zone: string,
  read: IdRangeReader,
): Promise<WeeklyNormal> {
  const weeks: WeekProduction[] = [];
  for (let weeksBack = 1; weeksBack <= WEEKS_COMPARED; weeksBack += 1)
    weeks.push(await weekProduction(gatewayUids, window, weeksBack, zone, read));
  const onCurrentSide = weeks.flatMap(({ counted, past }) =>
    counted.map((hour) => hour.startMs + window.fromMs - past.fromMs),
  );
  if (onCurrentSide.length === 0) return IDLE_WEEKLY_NORMAL;
  const totals = weeks.map((week) => week.production).filter((production) => production > 0);
  return {
    loading: false,
    normal: totals.length >= 2 ? median(totals) : null,
    weeks: totals,
    fromMs: window.fromMs,
    toMs: window.toMs,
    countedFromMs: Math.min(...onCurrentSide),
    countedToMs: Math.max(...onCurrentSide) + HOUR_MS,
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
