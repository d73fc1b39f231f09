// Pairing of cleaned fault edges into episodes against the machine's minute samples, and their texts.
import {
  isPanelRecorded,
  recorderIdentity,
  usableEdgeTimeMs,
  type FaultEdge,
} from "./faultEdgeOrder";
import {
  BLIP_MS,
  cleanFaultEdges,
  isLaterRecorderSession,
  isOnsetEdge,
  isOrdinaryFaultKey,
  orderFaultEdges,
} from "./faultEdges";

export const FAULT_SAMPLE_GAP_MS = 180_000;
export const CARRY_OVER_AFTER_MS = 300_000;
const OTHER_ONSET_TAKEOVER_MS = 5_000;
const LIVE_ATTRIBUTION_MS = 120_000;

export const DISCONNECTED_NOTE = "Machine disconnected";
export const RECONNECTED_NOTE = "Machine reconnected";
export const CARRIED_OUT_NOTE = "Carried over to next shift";
export const CARRIED_IN_NOTE = "Carried over from previous shift";
export const SHIFT_CHANGED_NOTE = "Shift changed";

export type FaultStartKind = "observed" | "disappeared" | "carried";
export type FaultEndKind = "open" | "resolved" | "disconnected" | "carried" | "coverage_boundary";

export interface FaultInterval {
  onsetMs: number | null;
  resolveMs: number | null;
  startKind: FaultStartKind;
  endKind: FaultEndKind;
  onsetNote?: string;
  resolveNote?: string;
  continuation?: boolean;
  durationUnknown?: boolean;
  blip?: boolean;
  recordedBy?: "panel";
  returnMs?: number;
  qualification?: "real" | "flicker" | "unknown";
  durationMs?: number;
  observedEndMs?: number;
  endAtDisconnect?: boolean;
  startAtReconnect?: boolean;
}

export type TimedFaultEdge = FaultEdge & { atMs?: number | null };

export interface FaultIntervalOptions {
  sampleMs?: readonly number[];
  rangeStartMs?: number | null;
  rangeEndMs?: number | null;
  faultKey: string;
  nowMs: number;
  allEvents?: Readonly<Record<string, readonly FaultEdge[]>>;
  liveActiveKeys?: ReadonlySet<string>;
}

function timeOf(edge: TimedFaultEdge): number | null {
  return typeof edge.atMs === "number" && Number.isFinite(edge.atMs)
    ? edge.atMs
    : usableEdgeTimeMs(edge.timestamp);
}

/** The last time before the first silence of at least the gap length in (from, to], or null. */
export function gapEndBefore(
  samples: readonly number[],
  fromMs: number,
  toMs: number,
): number | null {
  if (!(toMs > fromMs)) return null;
  const anyBefore = samples.some((at) => at <= fromMs);
  let last = fromMs;
  let anyInside = false;
  for (const at of samples) {
    if (at <= fromMs || at > toMs) continue;
    anyInside = true;
    if (at - last >= FAULT_SAMPLE_GAP_MS && anyBefore) return last;
    last = at;
  }
  return toMs - last >= FAULT_SAMPLE_GAP_MS && (anyInside || anyBefore) ? last : null;
}

export function firstSampleAfter(samples: readonly number[], afterMs: number): number | null {
  for (const at of samples) if (at > afterMs) return at;
  return null;
}

function lastSampleBefore(samples: readonly number[], beforeMs: number): number | null {
  let found: number | null = null;
  for (const at of samples) if (at < beforeMs) found = at;
  return found;
}

function sharesRecorderClock(a: FaultEdge, b: FaultEdge): boolean {
  const identity = recorderIdentity(a);
  const segment = a.clock_segment;
  return (
    identity !== undefined &&
    identity === recorderIdentity(b) &&
    typeof segment === "number" &&
    Number.isInteger(segment) &&
    segment >= 0 &&
    segment === b.clock_segment
  );
}

export function isPairDurationUnknown(onset: TimedFaultEdge, resolve: TimedFaultEdge): boolean {
  const from = timeOf(onset);
  const to = timeOf(resolve);
  if (from !== null && to !== null && to < from) return true;
  return (
    (isPanelRecorded(onset) || isPanelRecorded(resolve)) && !sharesRecorderClock(onset, resolve)
  );
}

interface OpenInterval {
  interval: FaultInterval;
  edge?: TimedFaultEdge;
}

/** Episodes of one fault key, newest first; silences of three minutes or more split them. */
export function buildFaultIntervals(
  edges: readonly TimedFaultEdge[],
  options: FaultIntervalOptions,
): FaultInterval[] {
  const { faultKey, nowMs } = options;
  const samples = [...(options.sampleMs ?? [])].sort((a, b) => a - b);
  const rangeStart = options.rangeStartMs ?? null;
  const rangeEnd = options.rangeEndMs ?? null;
  const ordered = orderFaultEdges(edges, true);
  if (ordered.length === 0) return [];
  const ordinary = isOrdinaryFaultKey(faultKey);
  const allEvents = options.allEvents ?? {};
  const live = options.liveActiveKeys;

  const inRange = (at: number | null) =>
    at === null || rangeStart === null || rangeEnd === null || (at >= rangeStart && at <= rangeEnd);

  const attributeOnsetKey = (at: number | null): string => {
    if (at !== null) {
      for (const [key, list] of Object.entries(allEvents)) {
        if (key === faultKey || !isOrdinaryFaultKey(key)) continue;
        const close = list.some((edge) => {
          const edgeAt = timeOf(edge);
          return (
            isOnsetEdge(edge) && edgeAt !== null && Math.abs(edgeAt - at) <= OTHER_ONSET_TAKEOVER_MS
          );
        });
        if (close) return key;
      }
    }
    if (live && live.size > 0 && (at === null || Math.abs(nowMs - at) <= LIVE_ATTRIBUTION_MS)) {
      if (live.has(faultKey)) return faultKey;
      const other = [...live].find((key) => key !== faultKey && isOrdinaryFaultKey(key));
      if (other) return other;
    }
    return faultKey;
  };
  const belongs = (at: number | null) => attributeOnsetKey(at) === faultKey;

  const someFaultOnAt = (at: number): boolean => {
    const keys = Object.keys(allEvents);
    if (keys.length === 0) return true;
    return keys.some((key) => {
      if (!isOrdinaryFaultKey(key)) return false;
      const before = orderFaultEdges(allEvents[key]).filter(
        (edge) => (timeOf(edge) ?? Infinity) <= at,
      );
      return before.length > 0 && isOnsetEdge(before[before.length - 1]);
    });
  };

  const emitted: FaultInterval[] = [];
  let continuationNext = false;
  const emit = (interval: FaultInterval) => {
    emitted.push(continuationNext ? { ...interval, continuation: true } : interval);
    continuationNext = false;
  };
  const closeDisconnected = (interval: FaultInterval, unsure = false) => {
    if (!inRange(interval.onsetMs)) return;
    emit({
      ...interval,
      resolveMs: null,
      endKind: "disconnected",
      resolveNote: DISCONNECTED_NOTE,
      ...(unsure ? { durationUnknown: true } : {}),
    });
    continuationNext = true;
  };
  const resumed = (returnMs: number, resolveMs: number | null): FaultInterval => ({
    onsetMs: null,
    resolveMs,
    startKind: "disappeared",
    endKind: resolveMs === null ? "open" : "resolved",
    onsetNote: DISCONNECTED_NOTE,
    returnMs,
    continuation: true,
  });

  let open: OpenInterval | null = null;
  for (const edge of ordered) {
    const at = timeOf(edge) as number;
    if (isOnsetEdge(edge)) {
      const sample = lastSampleBefore(samples, at);
      const afterGap =
        sample !== null && at - sample >= FAULT_SAMPLE_GAP_MS && someFaultOnAt(sample);
      const openObserved: OpenInterval | null =
        open?.interval.startKind === "observed" ? open : null;
      const newSession =
        ordinary &&
        openObserved?.edge !== undefined &&
        isLaterRecorderSession(openObserved.edge, edge);
      if (open) {
        if (newSession || (openObserved && afterGap)) closeDisconnected(open.interval);
        else emit(open.interval);
        open = null;
      }
      if (afterGap && !newSession) {
        if (belongs(at)) {
          open = {
            interval: {
              onsetMs: null,
              resolveMs: null,
              startKind: "disappeared",
              endKind: "open",
              onsetNote: DISCONNECTED_NOTE,
              returnMs: at,
            },
          };
        }
      } else {
        open = {
          edge,
          interval: {
            onsetMs: at,
            resolveMs: null,
            startKind: "observed",
            endKind: "open",
            ...(edge.blip === true ? { blip: true } : {}),
            ...(isPanelRecorded(edge) ? { recordedBy: "panel" as const } : {}),
          },
        };
      }
      continue;
    }
    if (open?.interval.startKind === "disappeared") {
      if (inRange(at)) emit({ ...open.interval, resolveMs: at, endKind: "resolved" });
      open = null;
    } else if (open?.edge) {
      const onsetEdge = open.edge;
      const onsetMs = open.interval.onsetMs as number;
      const unsure = isPairDurationUnknown(onsetEdge, edge);
      const gapEnd = gapEndBefore(samples, onsetMs, at);
      if (gapEnd !== null) {
        closeDisconnected(open.interval, unsure);
        const back = firstSampleAfter(samples, gapEnd) ?? at;
        if (belongs(back)) emit(resumed(back, at));
      } else {
        const panelBlink = !unsure && isPanelRecorded(onsetEdge) && at - onsetMs < BLIP_MS;
        const blip = open.interval.blip === true || edge.blip === true || panelBlink;
        emit({
          ...open.interval,
          resolveMs: at,
          endKind: "resolved",
          ...(unsure ? { durationUnknown: true } : {}),
          ...(blip ? { blip: true } : {}),
        });
      }
      open = null;
    } else if (inRange(at) && belongs(at)) {
      continuationNext = false;
      emit({
        onsetMs: null,
        resolveMs: at,
        startKind: "disappeared",
        endKind: "resolved",
        onsetNote: DISCONNECTED_NOTE,
        continuation: false,
      });
    }
  }

  if (open?.interval.startKind === "disappeared") {
    if (inRange(open.interval.returnMs ?? rangeEnd) || rangeStart === null) emit(open.interval);
  } else if (open) {
    const onsetMs = open.interval.onsetMs as number;
    const gapEnd = samples.length > 0 ? gapEndBefore(samples, onsetMs, rangeEnd ?? nowMs) : null;
    if (gapEnd !== null) {
      closeDisconnected(open.interval);
      const back = firstSampleAfter(samples, gapEnd);
      if (back !== null && inRange(back) && belongs(back)) emit(resumed(back, null));
    } else {
      emit(open.interval);
    }
  }

  const carryOver = rangeEnd !== null && nowMs - rangeEnd >= CARRY_OVER_AFTER_MS;
  const result = emitted.map((interval) =>
    carryOver && interval.endKind === "open" && interval.onsetMs !== null
      ? {
          ...interval,
          resolveMs: rangeEnd,
          endKind: "carried" as const,
          resolveNote: SHIFT_CHANGED_NOTE,
        }
      : interval,
  );
  const sortTime = (interval: FaultInterval) =>
    interval.onsetMs ?? interval.resolveMs ?? interval.returnMs ?? 0;
  return result.sort((a, b) => sortTime(b) - sortTime(a));
}

function intervalTime(interval: FaultInterval): number | null {
  return interval.onsetMs ?? interval.resolveMs ?? interval.returnMs ?? null;
}

export function intervalInRange(interval: FaultInterval, startMs: number, endMs: number): boolean {
  const at = intervalTime(interval);
  return at === null || (at >= startMs && at < endMs);
}

export function countFaultOccurrences(intervals: readonly FaultInterval[]): {
  occurred: number;
  resolved: number;
} {
  const counted = intervals.filter(
    (interval) => interval.blip !== true && interval.qualification !== "unknown",
  );
  const times = counted.map(intervalTime).filter((at): at is number => at !== null);
  const earliest = times.length > 0 ? Math.min(...times) : null;
  const occurred = counted.filter((interval) => interval.continuation !== true).length;
  const resolved = counted.filter(
    (interval) =>
      interval.endKind === "resolved" &&
      (interval.continuation !== true ||
        (interval.resolveMs !== null && earliest !== null && interval.resolveMs > earliest)),
  ).length;
  return { occurred, resolved };
}

export function faultIntervalDurationMs(interval: FaultInterval): number | null {
  const { onsetMs, resolveMs } = interval;
  if (interval.durationUnknown === true || onsetMs === null) return null;
  if (
    resolveMs === null ||
    interval.endKind === "carried" ||
    interval.endKind === "open" ||
    interval.endKind === "disconnected"
  ) {
    if (interval.endKind !== "disconnected") return null;
    if (interval.durationMs !== undefined) return interval.durationMs;
    const end = interval.observedEndMs;
    return interval.endAtDisconnect === true && end !== undefined && end >= onsetMs
      ? end - onsetMs
      : null;
  }
  if (interval.durationMs !== undefined) return interval.durationMs;
  return resolveMs - onsetMs >= 0 ? resolveMs - onsetMs : null;
}

/** Makes a duration agree with start and end times shown in whole seconds. */
export function alignDurationToShownSeconds(
  startMs: number | null,
  endMs: number | null,
  durationMs: number | null,
): number | null {
  if (
    durationMs === null ||
    durationMs < 2_000 ||
    startMs === null ||
    endMs === null ||
    endMs < startMs
  )
    return durationMs;
  if (Math.abs(endMs - startMs - durationMs) >= 1_000) return durationMs;
  return (Math.floor(endMs / 1_000) - Math.floor(startMs / 1_000)) * 1_000;
}

export interface IntervalNote {
  ms: number | null;
  note: string;
}

export function intervalStartNote(
  interval: FaultInterval,
  shiftStartMs: number | null,
): IntervalNote {
  const { onsetMs, startKind } = interval;
  if (
    startKind === "carried" &&
    onsetMs !== null &&
    shiftStartMs !== null &&
    onsetMs > shiftStartMs
  ) {
    return { ms: null, note: CARRIED_IN_NOTE };
  }
  if (
    startKind === "carried" ||
    (startKind === "disappeared" && onsetMs !== null && onsetMs === shiftStartMs)
  ) {
    return { ms: onsetMs, note: SHIFT_CHANGED_NOTE };
  }
  if (onsetMs === null || startKind === "disappeared") {
    if (interval.startAtReconnect === true && onsetMs !== null)
      return { ms: onsetMs, note: RECONNECTED_NOTE };
    return { ms: null, note: interval.onsetNote || DISCONNECTED_NOTE };
  }
  return { ms: onsetMs, note: "" };
}

export function intervalEndNote(interval: FaultInterval, shiftEndMs: number | null): IntervalNote {
  const { resolveMs } = interval;
  if (interval.endKind === "carried") {
    return resolveMs !== null && shiftEndMs !== null && resolveMs < shiftEndMs
      ? { ms: null, note: CARRIED_OUT_NOTE }
      : { ms: resolveMs, note: SHIFT_CHANGED_NOTE };
  }
  if (interval.endKind === "disconnected") {
    if (interval.endAtDisconnect === true && interval.observedEndMs !== undefined) {
      return { ms: interval.observedEndMs, note: DISCONNECTED_NOTE };
    }
    return { ms: null, note: interval.resolveNote || DISCONNECTED_NOTE };
  }
  return { ms: resolveMs, note: interval.resolveNote ?? "" };
}

export function displayedIntervalDurationMs(
  interval: FaultInterval,
  shiftStartMs: number | null = null,
  shiftEndMs: number | null = null,
): number | null {
  const duration = faultIntervalDurationMs(interval);
  const start = intervalStartNote(interval, shiftStartMs).ms;
  const end = intervalEndNote(interval, shiftEndMs).ms;
  return start !== null && end !== null
    ? alignDurationToShownSeconds(start, end, duration)
    : duration;
}

/** "1.5 sec", "12 sec", "4 min 5 sec", "1 hr 30 min"; the empty text for no duration. */
export function durationText(ms: unknown): string {
  if (typeof ms !== "number" || !Number.isFinite(ms) || ms < 0) return "";
  if (ms > 0 && ms < 2_000 && ms % 1_000 !== 0) return `${Number((ms / 1_000).toFixed(3))} sec`;
  if (ms < 60_000) {
    const seconds = Math.max(1, Math.round(ms / 1_000));
    return seconds >= 60 ? "1 min" : `${seconds} sec`;
  }
  if (ms < 3_600_000) {
    let minutes = Math.floor(ms / 60_000);
    let seconds = Math.round((ms - minutes * 60_000) / 1_000);
    if (seconds === 60) {
      minutes += 1;
      seconds = 0;
    }
    if (minutes === 60) return "1 hr";
    return seconds === 0 ? `${minutes} min` : `${minutes} min ${seconds} sec`;
  }
  let hours = Math.floor(ms / 3_600_000);
  let minutes = Math.round((ms - hours * 3_600_000) / 60_000);
  if (minutes === 60) {
    hours += 1;
    minutes = 0;
  }
  return minutes === 0 ? `${hours} hr` : `${hours} hr ${minutes} min`;
}

export interface FaultIntervalRow {
  key: string;
  startMs: number;
  endMs: number | null;
  open: boolean;
  durationMs: number | null;
}

export function faultIntervalList(
  edgesByKey: Readonly<Record<string, readonly FaultEdge[]>>,
  liveKeys: ReadonlySet<string>,
  nowMs: number,
): FaultIntervalRow[] {
  const rows: FaultIntervalRow[] = [];
  for (const [key, edges] of Object.entries(edgesByKey)) {
    const cleaned = cleanFaultEdges(key, edges, liveKeys.has(key), nowMs);
    cleaned.forEach((edge, index) => {
      const startMs = usableEdgeTimeMs(edge.timestamp);
      if (!isOnsetEdge(edge) || startMs === null) return;
      const next = cleaned[index + 1];
      if (!next) {
        rows.push({
          key,
          startMs,
          endMs: null,
          open: true,
          durationMs: Math.max(0, nowMs - startMs),
        });
      } else if (isOnsetEdge(next)) {
        rows.push({ key, startMs, endMs: null, open: false, durationMs: null });
      } else {
        const endMs = usableEdgeTimeMs(next.timestamp);
        rows.push({
          key,
          startMs,
          endMs,
          open: false,
          durationMs: endMs === null ? null : Math.max(0, endMs - startMs),
        });
      }
    });
  }
  return rows.sort((a, b) => a.startMs - b.startMs || a.key.localeCompare(b.key));
}
