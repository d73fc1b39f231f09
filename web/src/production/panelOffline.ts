// The panel's own report of when it was offline and which times its records cover.
import { isRecord } from "../runtime/records";
import { mergeSpans, parseSpan, type TimeSpan } from "./timeSpans";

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
    const span = parseSpan(item);
    if (!span) return null;
    spans.push(span);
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
