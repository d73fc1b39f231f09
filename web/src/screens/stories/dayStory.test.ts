import { describe, expect, it } from "vitest";
import { parseDayStory } from "./dayStory";
import { storyDocument } from "./storyFixture";

describe("parseDayStory", () => {
  it.each([
    ["version 2", { version: 2 }],
    ["a missing version", { version: undefined }],
    ["a month without its leading zero", { local_date: "2026-1-14" }],
    ["a day without its leading zero", { local_date: "2026-12-4" }],
    ["an end not after the start", { day_end_ms: Date.UTC(2026, 11, 14, 0, 30) }],
  ])("refuses %s", (_what, changes) => {
    expect(parseDayStory(storyDocument(changes))).toBeNull();
  });

  it("reads the date trimmed and refuses what is not an object", () => {
    expect(parseDayStory(storyDocument({ local_date: " 2026-12-14 " }))?.local_date).toBe(
      "2026-12-14",
    );
    expect(parseDayStory(null)).toBeNull();
    expect(parseDayStory([storyDocument()])).toBeNull();
  });

  it("reads counts, optional figures, flags and texts by their rules", () => {
    const story = parseDayStory(
      storyDocument({
        built_at_ms: 500,
        first_built_at_ms: "yesterday",
        revision: 2.7,
        stale: "true",
        partial: true,
        timezone: "  Asia/Kolkata ",
        unknown_figures: [" A-01 ", "", 7, ...Array.from({ length: 60 }, (_, i) => `M${i}`)],
        cover: { rolls: -3, usual_rolls: "", machines: "40" },
        rolls_by_hour: [...Array.from({ length: 50 }, () => 1), "x"],
      }),
    )!;
    expect(story.first_built_at_ms).toBe(500);
    expect(story.revision).toBe(2);
    expect(story.stale).toBe(false);
    expect(story.partial).toBe(true);
    expect(story.timezone).toBe("Asia/Kolkata");
    expect(story.unknown_figures).toHaveLength(50);
    expect(story.unknown_figures[0]).toBe("A-01");
    expect(story.cover).toEqual({ rolls: 0, usual_rolls: null, machines: 0 });
    expect(story.rolls_by_hour).toHaveLength(48);
    expect(parseDayStory(storyDocument({ revision: -4 }))!.revision).toBe(1);
  });

  it("keeps only the list entries that carry what they need", () => {
    const story = parseDayStory(
      storyDocument({
        shifts: [
          { name: "A", start_ms: 10, end_ms: 20, rolls: 1 },
          { name: "B", start_ms: 20, end_ms: 20 },
          "not an object",
        ],
        machine_of_day: {
          ranked: [
            { uid: "A01", efficiency_pct: 90, rolls: 3 },
            { uid: "", name: "ghost", efficiency_pct: 99 },
            { uid: "B01", name: "B-01" },
          ],
          streak_days: 0,
        },
        slow: [
          { name: "D-04", rpm: 20, usual_rpm: 0 },
          { name: "", rpm: 20, usual_rpm: 25 },
        ],
        focus: [{ kind: "weather" }, { kind: "slow", names: ["a", "b", "c", "d", "e"] }],
        worker: { star: { name: "  " }, fastest_repairs: { name: "Ravi", avg_ms: 5, count: 2 } },
      }),
    )!;
    expect(story.shifts.map((s) => s.name)).toEqual(["A"]);
    expect(story.machine_of_day).toEqual({
      ranked: [{ uid: "A01", name: "A01", efficiency_pct: 90, rolls: 3 }],
      streak_days: 1,
    });
    expect(story.slow).toEqual([]);
    expect(story.focus).toEqual([{ kind: "slow", names: ["a", "b", "c", "d"], pct_below: 0 }]);
    expect(story.worker?.star).toBeNull();
    expect(story.worker?.fastest_repairs?.name).toBe("Ravi");
  });

  it("drops blocks that lack their key", () => {
    const story = parseDayStory(
      storyDocument({
        machine_of_day: { ranked: [] },
        most_stopped: { name: "B-02", stop_ms: 100 },
        worker: "none",
        reasons: { ranked: [{ ms: 5 }], roll_changes: { count: 0, avg_ms: 9 } },
        unexplained: { count: 2, longest: [{ uid: "C03", ms: 0 }] },
      }),
    )!;
    expect(story.machine_of_day).toBeNull();
    expect(story.most_stopped).toBeNull();
    expect(story.worker).toBeNull();
    expect(story.reasons).toEqual({ ranked: [], more: 0, roll_changes: null });
    expect(story.unexplained.longest).toEqual([]);
  });

  it("reads the most-stopped machine's top reason and its peak", () => {
    const base = storyDocument();
    const stopped = base.most_stopped as Record<string, unknown>;
    const story = parseDayStory(
      storyDocument({
        most_stopped: {
          ...stopped,
          top_reason: { reason: "Top IRO", count: 2, avg_ms: 5, peak: { from_ms: 9, to_ms: 9 } },
        },
      }),
    )!;
    expect(story.most_stopped?.top_reason).toEqual({
      reason: "Top IRO",
      count: 2,
      avg_ms: 5,
      floor_avg_ms: null,
      peak: null,
    });
    expect(parseDayStory(base)!.unexplained.longest[0].signed_in).toBe("Asha");
  });
});
