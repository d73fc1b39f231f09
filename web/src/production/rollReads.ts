// The panel's recorded rolls of one machine window, read from the document store.
import type { PanelSegment } from "../fleet/registry/panelHistory";
import { readNewestInRange, type RangeReader } from "../runtime/documents";
import { toEpochMs } from "../runtime/time";
import type { RollEvent } from "./rollEvents";

export const MAX_ROLL_EVENTS = 2_000;
export const TOO_MANY_ROLLS_TEXT =
  "There are more than 2,000 rolls in this range. Choose a shorter range to see complete roll figures.";

export class RollReadError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "RollReadError";
  }
}

export interface RollEventsRequest {
  gatewayUid: string;
  nodeId: string;
  startMs: number;
  endMs: number;
  /** The panels that served the machine in the window, each read on its own gateway and node. */
  chapters?: readonly PanelSegment[];
}

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

function firstNumber(doc: Record<string, unknown>, names: readonly string[]): number | null {
  for (const name of names) if (isNumber(doc[name])) return doc[name] as number;
  return null;
}

/** A recorded roll, or null when its time is missing or outside the bounds. */
export function parseRecordedRoll(
  doc: Record<string, unknown>,
  startMs: number,
  endMs: number,
): RollEvent | null {
  const raw = firstNumber(doc, ["ts"]) ?? firstNumber(doc, ["timestamp"]);
  if (raw === null) return null;
  const tsMs = toEpochMs(raw);
  if (tsMs < startMs || tsMs > endMs) return null;
  const status = doc.status ?? doc.type;
  return {
    tsMs,
    startMs: firstNumber(doc, ["start_ms", "startMs"]),
    durationMs: firstNumber(doc, ["duration_ms", "durationMs"]),
    counterBefore: firstNumber(doc, ["counter_before", "counterBefore"]),
    target: firstNumber(doc, ["set_value", "target", "preset1"]),
    pct: firstNumber(doc, ["pct"]),
    status: status === "incomplete" ? "incomplete" : "completed",
    source: doc.source === "counter_reset" ? "counter_reset" : "device_note",
  };
}

async function readOne(
  read: RangeReader,
  gatewayUid: string,
  nodeId: string,
  startMs: number,
  endMs: number,
): Promise<RollEvent[]> {
  const docs = await read({
    path: ["device_telemetry", gatewayUid, "slave_analytics", nodeId, "roll_events"],
    field: "ts",
    atLeast: startMs,
    atMost: endMs,
    limit: MAX_ROLL_EVENTS + 1,
  });
  if (docs.length > MAX_ROLL_EVENTS) throw new RollReadError(TOO_MANY_ROLLS_TEXT);
  return docs
    .map((doc) => parseRecordedRoll(doc, startMs, endMs))
    .filter((event): event is RollEvent => event !== null);
}

/** Recorded rolls, newest first; more than 2,000 in one read fail with a sentence. */
export async function fetchRollEvents(
  request: RollEventsRequest,
  read: RangeReader = readNewestInRange,
): Promise<RollEvent[]> {
  const startMs = toEpochMs(request.startMs);
  const endMs = toEpochMs(request.endMs);
  const chapters = request.chapters ?? [];
  const reads =
    chapters.length > 0
      ? chapters.map((chapter) =>
          readOne(
            read,
            chapter.gatewayUid,
            chapter.nodeId,
            Math.max(startMs, chapter.fromMs),
            chapter.toMs >= endMs ? endMs : Math.min(endMs, chapter.toMs - 1),
          ),
        )
      : [readOne(read, request.gatewayUid, request.nodeId, startMs, endMs)];
  const events = (await Promise.all(reads)).flat();
  return events.sort((a, b) => b.tsMs - a.tsMs);
}
