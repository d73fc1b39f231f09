// A day story document as the cloud writes it, for the stories' tests.
const START = Date.UTC(2026, 11, 14, 0, 30); // 06:00 in Asia/Kolkata
const HOUR = 3_600_000;

export const STORY_START_MS = START;

export function storyDocument(changes: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    version: 1,
    local_date: "2026-12-14",
    timezone: "Asia/Kolkata",
    day_start_ms: START,
    day_end_ms: START + 24 * HOUR,
    built_at_ms: START + 24.75 * HOUR,
    first_built_at_ms: START + 24.75 * HOUR,
    revision: 1,
    stale: false,
    partial: false,
    unknown_figures: [],
    cover: { rolls: 1234, usual_rolls: 1200, machines: 40 },
    shifts: [
      { name: "A", start_ms: START, end_ms: START + 8 * HOUR, rolls: 400, efficiency_pct: 81.4 },
      {
        name: "B",
        start_ms: START + 8 * HOUR,
        end_ms: START + 16 * HOUR,
        rolls: 450,
        efficiency_pct: 84.6,
      },
    ],
    rolls_by_hour: [10, 20, 0, 5],
    floor: {
      run_ms: 40 * 20 * HOUR,
      stop_ms: 40 * 3 * HOUR,
      offline_ms: 0,
      unknown_ms: 40 * HOUR,
      efficiency_pct: 87,
    },
    machine_of_day: {
      ranked: [{ uid: "A01", name: "A-01", efficiency_pct: 96.2, rolls: 31 }],
      streak_days: 3,
    },
    most_stopped: {
      uid: "B02",
      name: "B-02",
      stop_ms: 2 * HOUR + 5 * 60_000,
      efficiency_pct: 70,
      stops: 9,
      reasons: [{ reason: "Top IRO", ms: HOUR, count: 5 }],
      times: [{ start_ms: START + HOUR, end_ms: START + 2 * HOUR, reason: "Top IRO" }],
      top_reason: {
        reason: "Top IRO",
        count: 5,
        avg_ms: 185_000,
        floor_avg_ms: 95_000,
        peak: { from_ms: START + HOUR, to_ms: START + 3 * HOUR, count: 3 },
      },
    },
    reasons: {
      ranked: [
        {
          reason: "Top IRO",
          ms: 5 * HOUR,
          count: 40,
          machines: [{ name: "B-02", ms: HOUR }],
        },
      ],
      more: 1,
      roll_changes: { count: 300, avg_ms: 250_000 },
    },
    unexplained: {
      count: 12,
      ms: 3 * HOUR,
      longest: [
        {
          uid: "C03",
          name: "C-03",
          start_ms: START + 5 * HOUR,
          ms: 40 * 60_000,
          shift_name: "A",
          signed_in: { name: "Asha" },
        },
      ],
    },
    worker: {
      star: {
        name: "Asha",
        shift_names: ["A"],
        machines: ["A-01", "A-02", "A-03", "A-04", "A-05"],
        achieved_pct: 93,
        signed_in_ms: 8 * HOUR,
        repair_avg_ms: 120_000,
        repair_count: 4,
      },
      fastest_repairs: { name: "Ravi", avg_ms: 90_000, count: 6 },
      quickest_roll_changes: null,
    },
    rolls: {
      total: 1234,
      cut_short: 3,
      cut: [{ name: "B-02", completed_ms: START + 4 * HOUR, pct: 88 }],
      fastest: { name: "A-01", ms: 40 * 60_000 },
      average_ms: 55 * 60_000,
    },
    slow: [{ name: "D-04", rpm: 20, usual_rpm: 25 }],
    focus: [
      { kind: "machine", uid: "B02", name: "B-02", reason: "Top IRO", count: 5, ms: HOUR },
      { kind: "stop", uid: "C03", name: "C-03", start_ms: START + 5 * HOUR, ms: 40 * 60_000 },
      { kind: "slow", names: ["D-04"], pct_below: 20 },
    ],
    ...changes,
  };
}
