// The panel's own report of when it was offline and which times its records cover.
import { isRecord } from "../runtime/records";
import { mergeSpans, type TimeSpan } from "./timeSpans";

export interface PanelOfflineReport {
  /** Intervals in which the panel says it was offline. */
  windows: TimeSpan[];
  /** Intervals the panel's own records cover. */
  spans: TimeSpan[];
}

function parseIntervals(raw: unknown): TimeSpan[] | null {
  if (!Array.isArray(raw)) return null;
  const spans: TimeSpan[] = [];
  for (const item of raw) {
    if (!isRecord(item)) return null;
    const { start_ms: start, end_ms: end } = item;
    if (
      typeof start !== "number" ||
      typeof end !== "number" ||
      !Number.isFinite(start) ||
      !Number.isFinite(end) ||
      end <= start
    ) {
      return null;
    }
    spans.push({ startMs: start, endMs: end });
  }
  return mergeSpans(spans);
}

/** Null when the report is absent, truncated, or any interval is not a finite pair with end after start. */
export function parsePanelOffline(raw: unknown): PanelOfflineReport | null {
  if (!isRecord(raw) || raw.truncated === true) return null;
  const windows = parseIntervals(raw.windows);
  const spans = parseIntervals(raw.spans);
  return windows && spans ? { windows, spans } : null;
}
