// Stops first seen live on the machine on screen, shown as provisional "no reason" stops
// until the panel's recorder reports them.
import type { StopEpisode } from "./stopEpisodes";
import type { FaultEdgesByKey } from "../fleet/faults";
import type { LiveMachine } from "../fleet/liveMachine";
import { machineKey } from "../fleet/machineIdentity";
import { isConnectedStatus, lastHeardMs, machineStatus, matchesStopReason } from "../fleet/status";
import { operatorPresence } from "../fleet/workerAbsence";

export interface LiveStopObservation {
  machineKey: string;
  windowStartMs: number;
  observedStartMs: number;
  observedClearMs: number | null;
}

export interface StopObservationState {
  lastByWindow: Readonly<Record<string, { seenMs: number; active: boolean }>>;
  observations: readonly LiveStopObservation[];
}

export interface StopSighting {
  machineKey: string;
  windowStartMs: number;
  seenMs: number;
  /** Whether the machine stands without a reason; none when the status or presence is unknown. */
  active: boolean | null | undefined;
}

export const KEPT_OBSERVATIONS = 48;
export const OBSERVATION_SETTLE_MS = 1_000;
export const RECORDER_MATCH_MS = 2_000;
export const FIRST_SEEN_NOTE = "First seen stopped; recorder time pending";
export const WAITING_NOTE = "Waiting for the recorder event";
export const WAITING_UPDATE_NOTE = "Waiting for the recorded update";

export const INITIAL_STOP_OBSERVATIONS: StopObservationState = {
  lastByWindow: {},
  observations: [],
};

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

/** What the machine on screen shows this tick, with its worker's presence; null while it is not connected. */
export function stopSightingOf(
  machine: LiveMachine,
  windowStartMs: number,
  nowMs: number,
  faultEdges?: FaultEdgesByKey,
): StopSighting | null {
  const status = machineStatus(machine, { nowMs });
  if (!isConnectedStatus(status)) return null;
  const presence = operatorPresence(machine, true);
  const unknown = status === "unknown" || presence === "unknown";
  return {
    machineKey: machineKey(machine),
    windowStartMs,
    seenMs: lastHeardMs(machine),
    active: unknown
      ? null
      : matchesStopReason("no_reason", "No Reason", machine, nowMs, faultEdges, presence),
  };
}

/** One step per new reading; the same state object when the sighting changes nothing. */
export function recordStopObservation(
  state: StopObservationState,
  sighting: StopSighting,
): StopObservationState {
  const { machineKey, windowStartMs, seenMs, active } = sighting;
  if (
    machineKey === "" ||
    typeof active !== "boolean" ||
    !isNumber(windowStartMs) ||
    !isNumber(seenMs) ||
    seenMs < windowStartMs
  ) {
    return state;
  }
  const slot = `${machineKey}|${windowStartMs}`;
  const previous = state.lastByWindow[slot];
  if (previous && !(seenMs > previous.seenMs)) return state;
  let observations = [...state.observations];
  if (active && !previous?.active) {
    observations.push({
      machineKey,
      windowStartMs,
      observedStartMs: seenMs,
      observedClearMs: null,
    });
  } else if (!active && previous?.active) {
    for (let i = observations.length - 1; i >= 0; i -= 1) {
      const item = observations[i];
      if (
        item.machineKey === machineKey &&
        item.windowStartMs === windowStartMs &&
        item.observedClearMs === null
      ) {
        observations[i] = { ...item, observedClearMs: seenMs };
        break;
      }
    }
  }
  observations = observations.slice(-KEPT_OBSERVATIONS);
  return { lastByWindow: { ...state.lastByWindow, [slot]: { seenMs, active } }, observations };
}

function episodeEnd(episode: StopEpisode): number {
  if (episode.resolveMs !== null) return episode.resolveMs;
  if (episode.endKind === "open") return Number.POSITIVE_INFINITY;
  if (episode.endKind === "disconnected")
    return episode.observedEndMs ?? (episode.onsetMs as number);
  return episode.onsetMs as number;
}

/** The open observations of the machine and window that no recorded episode explains. */
export function openStopObservations(
  observations: readonly LiveStopObservation[],
  recorded: readonly StopEpisode[],
  machineKey: string,
  windowStartMs: number,
  asOfMs: number,
): LiveStopObservation[] {
  const available = recorded.filter((episode) => episode.onsetMs !== null);
  const used = new Set<StopEpisode>();
  const candidates = observations
    .filter(
      (item) =>
        item.machineKey === machineKey &&
        item.windowStartMs === windowStartMs &&
        item.observedClearMs === null &&
        item.observedStartMs <= asOfMs &&
        asOfMs - item.observedStartMs > OBSERVATION_SETTLE_MS,
    )
    .sort((a, b) => a.observedStartMs - b.observedStartMs);
  return candidates.filter((item) => {
    let best: StopEpisode | undefined;
    for (const episode of available) {
      if (used.has(episode)) continue;
      const onset = episode.onsetMs as number;
      if (
        onset - item.observedStartMs > RECORDER_MATCH_MS ||
        episodeEnd(episode) < item.observedStartMs
      )
        continue;
      if (
        !best ||
        Math.abs(onset - item.observedStartMs) <
          Math.abs((best.onsetMs as number) - item.observedStartMs)
      )
        best = episode;
    }
    if (best) used.add(best);
    return !best;
  });
}

function provisionalEpisode(observation: LiveStopObservation): StopEpisode {
  return {
    onsetMs: observation.observedStartMs,
    resolveMs: null,
    startKind: "observed",
    endKind: "open",
    onsetNote: FIRST_SEEN_NOTE,
    resolveNote: WAITING_NOTE,
    continuation: false,
    durationUnknown: true,
    qualification: "unknown",
    liveObservation: true,
  };
}

/** Recorded episodes (no blips or flickers) with a provisional one per unexplained observation, newest first. */
export function mergeLiveStopObservations(
  recorded: readonly StopEpisode[],
  observations: readonly LiveStopObservation[],
  machineKey: string,
  windowStartMs: number,
  asOfMs: number,
): StopEpisode[] {
  const shown = recorded.filter((episode) => !episode.blip && episode.qualification !== "flicker");
  const provisional = openStopObservations(
    observations,
    shown,
    machineKey,
    windowStartMs,
    asOfMs,
  ).map(provisionalEpisode);
  return [...shown, ...provisional].sort((a, b) => (b.onsetMs ?? 0) - (a.onsetMs ?? 0));
}

function latestByOnset(episodes: readonly StopEpisode[]): StopEpisode | undefined {
  let latest: StopEpisode | undefined;
  for (const episode of episodes)
    if (!latest || (episode.onsetMs ?? 0) > (latest.onsetMs ?? 0)) latest = episode;
  return latest;
}

export function isLatestEpisodeOpen(
  episodes: readonly StopEpisode[],
  fallback: boolean,
  asOfMs: number,
): boolean {
  const latest = latestByOnset(episodes);
  if (!latest) return fallback;
  if (latest.endKind === "open") return true;
  if (latest.resolveMs !== null && latest.resolveMs >= asOfMs) return false;
  return fallback;
}

/** The newest episode cut at the records' boundary is open again: the recorder has not caught up. */
export function reopenBoundaryEpisode(
  episodes: readonly StopEpisode[],
  boundaryMs: number,
): StopEpisode[] {
  const cut = latestByOnset(
    episodes.filter(
      (episode) => episode.endKind === "coverage_boundary" && episode.resolveMs === boundaryMs,
    ),
  );
  if (!cut) return [...episodes];
  return episodes.map((episode) =>
    episode === cut
      ? {
          ...episode,
          resolveMs: null,
          endKind: "open",
          resolveNote: WAITING_UPDATE_NOTE,
          durationUnknown: true,
        }
      : episode,
  );
}
