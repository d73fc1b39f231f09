// One stop episode as a record row of a reason dialog: its times with their notes, how it ended,
// how long it held and where the figures come from.
import {
  displayedIntervalDurationMs,
  durationText,
  faultIntervalDurationMs,
  intervalEndNote,
  intervalStartNote,
} from "../../fleet/faultIntervals";
import { formatDate, formatTimeSeconds, MISSING } from "../../runtime/format";
import type { StopEpisode } from "../stopEpisodes";
import type { RecordRow } from "./reasonDialogParts";

function resolveWordOf(episode: StopEpisode): string {
  if (episode.blip) return "FLICKER";
  switch (episode.endKind) {
    case "coverage_boundary":
      return "LAST CONFIRMED";
    case "carried":
      return "SHIFT ENDED";
    case "disconnected":
      return "WENT OFFLINE";
    case "open":
      return "STILL OPEN";
    default:
      return "RESOLVED";
  }
}

function resolveInkOf(episode: StopEpisode): string {
  if (episode.blip || episode.endKind === "coverage_boundary") return "var(--ink3)";
  if (episode.endKind === "carried") return "var(--stop)";
  return episode.resolveMs === null ? "var(--ink3)" : "var(--run)";
}

function durationLabel(episode: StopEpisode, startMs: number, endMs: number): string {
  if (episode.durationUnknown) return "Duration unknown";
  if (faultIntervalDurationMs(episode) === null) {
    if (episode.endKind === "open") return "Open";
    return episode.endKind === "disconnected" ? "Machine disconnected" : "Duration unknown";
  }
  return durationText(displayedIntervalDurationMs(episode, startMs, endMs));
}

function source(recorder: boolean | null): Pick<RecordRow, "sourceMark" | "sourceTitle"> {
  if (recorder === null) return { sourceMark: "", sourceTitle: "Available stop detail" };
  return recorder
    ? { sourceMark: "", sourceTitle: "Recorded at the machine" }
    : { sourceMark: "≈ ", sourceTitle: "estimated from the minute readings" };
}

const timeOrMissing = (ms: number | null) => (ms === null ? MISSING : formatTimeSeconds(ms));
const dateOr = (note: string, ms: number | null) => note || (ms === null ? "" : formatDate(ms));

/**
 * The row of one episode; `recorder` says whether the panel records its own stops, or is null
 * where that does not apply. The caller keys the row.
 */
export function recordRow(
  episode: StopEpisode,
  n: string,
  recorder: boolean | null,
  windowStartMs: number,
  windowEndMs: number,
): Omit<RecordRow, "recordKey"> {
  const start = intervalStartNote(episode, windowStartMs);
  const end = intervalEndNote(episode, windowEndMs);
  return {
    n,
    at: timeOrMissing(start.ms),
    date: dateOr(start.note, start.ms),
    onsetWord: "OCCURRED",
    res: timeOrMissing(end.ms),
    resDate: dateOr(end.note, end.ms),
    resolveWord: resolveWordOf(episode),
    resolveInk: resolveInkOf(episode),
    durLabel: durationLabel(episode, windowStartMs, windowEndMs),
    ...source(recorder),
  };
}

/** The start kind and the episode's first known time; "unanchored-" and its place without one. */
export function recordKeyOf(episode: StopEpisode, index: number): string {
  const anchor = episode.onsetMs ?? episode.returnMs ?? episode.resolveMs ?? episode.observedEndMs;
  return `${episode.startKind}:${anchor ?? `unanchored-${index}`}`;
}
