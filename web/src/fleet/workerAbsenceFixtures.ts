// The stop breakdown's "No Worker" block as the local cloud writes it, for tests.
import { MINUTE_MS } from "../runtime/time";
export const T0 = Date.UTC(2026, 1, 5, 6, 0);
export const MIN = MINUTE_MS;

/** A range as the local cloud's stop breakdown writes it. */
export function absenceRange(overrides: Record<string, unknown> = {}) {
  return {
    episode_id: "N1:1",
    segment_id: `N1:1:${T0}`,
    machine_id: "m1",
    chapter_id: "N1:1",
    original_start_ms: T0 + 10 * MIN,
    start_ms: T0 + 10 * MIN,
    end_ms: T0 + 30 * MIN,
    original_end_ms: T0 + 30 * MIN,
    start_boundary_kind: "worker_signed_out",
    end_boundary_kind: "worker_signed_in",
    start_label: "Worker signed out",
    end_label: "Worker signed in",
    outgoing_worker_id: 12,
    incoming_worker_id: 14,
    open: false,
    carried_in: false,
    continuation: false,
    unknown_start: false,
    disconnect_duration_unknown: false,
    duration_evidence: { total_ms: 20 * MIN, recorded_ms: 20 * MIN, has_unknown_portion: false },
    ...overrides,
  };
}

export function absenceBlock(ranges: unknown[], overrides: Record<string, unknown> = {}) {
  return {
    version: 1,
    state: "present",
    coverage: { status: "complete", reason_codes: [] },
    count_evidence: { value: ranges.length },
    duration_evidence: { total_ms: 0 },
    window_start_ms: T0,
    window_end_ms: T0 + 8 * 60 * MIN,
    as_of_ms: T0 + 2 * 60 * MIN,
    carried_in_count: 0,
    unknown_start_count: 0,
    ranges,
    ...overrides,
  };
}
