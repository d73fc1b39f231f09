import { describe, expect, it } from "vitest";
import { parseDayStory } from "./dayStory";
import {
  storyClock,
  storyLongDate,
  storyMinutes,
  storySeconds,
  storyShiftLabel,
  storyShortDate,
} from "./storyFormats";
import { buildStoryScenes, sceneDuration, type Segment, type StoryScene } from "./storyScenes";
import { STORY_START_MS, storyDocument } from "./storyFixture";
import { STORY_TEXTS_EN, STORY_TEXTS_HI } from "./storyTexts";

const OPTIONS = {
  showWorkers: true,
  factoryName: " Small Knits ",
  formatNumber: (n: number) => n.toLocaleString("en-IN"),
};
const text = (segments: Segment[]) => segments.map((s) => s.text).join("");

function scenes(changes: Record<string, unknown> = {}, language: "en" | "hi" = "en", options = {}) {
  return buildStoryScenes(parseDayStory(storyDocument(changes))!, language, {
    ...OPTIONS,
    ...options,
  });
}
const page = (list: StoryScene[], kind: string) => list.find((s) => s.kind === kind)!;

describe("story formats", () => {
  it.each([
    [STORY_START_MS, "Asia/Kolkata", "6 AM"],
    [STORY_START_MS + 90 * 60_000, "Asia/Kolkata", "7:30 AM"],
    [STORY_START_MS + 6.5 * 3_600_000, "Asia/Kolkata", "12:30 PM"],
    [STORY_START_MS, "Not/AZone", ""],
  ])("clock of %d in %s is %j", (ms, zone, want) => {
    expect(storyClock(ms, zone)).toBe(want);
  });

  it.each([
    [30_000, "<1m", "30s"],
    [45 * 60_000, "45m", "45m 00s"],
    [65_000, "1m", "1m 05s"],
    [2 * 3_600_000 + 5 * 60_000, "2h 5m", "2h 5m"],
  ])("%d ms reads %j in minutes and %j in seconds", (ms, minutes, seconds) => {
    expect(storyMinutes(ms)).toBe(minutes);
    expect(storySeconds(ms)).toBe(seconds);
  });

  it("writes dates and shift names in both languages", () => {
    expect(storyLongDate("2026-12-14", "en")).toBe("Monday 14 December");
    expect(storyLongDate("2026-12-14", "hi")).toBe("सोमवार, 14 दिसंबर");
    expect(storyShortDate("2026-12-14", "en")).toBe("Mon 14 Dec");
    expect(storyShortDate("2026-12-14", "hi")).toBe("सोम 14 दिसंबर");
    expect(storyShiftLabel(" A ", "en")).toBe("A shift");
    expect(storyShiftLabel("A", "hi")).toBe("A शिफ्ट");
    expect(storyShiftLabel("Night", "en")).toBe("Night");
    expect(storyShiftLabel("", "en")).toBe("Shift");
    expect(storyShiftLabel("", "hi")).toBe("शिफ्ट");
  });
});

describe("buildStoryScenes", () => {
  it("tells a full story in eleven pages in order", () => {
    const list = scenes();
    expect(list.map((s) => s.kind)).toEqual([
      "cover",
      "shifts",
      "floor",
      "machine",
      "stopped",
      "reasons",
      "unexplained",
      "worker",
      "rolls",
      "worth",
      "today",
    ]);
    const cover = list[0];
    expect(cover.kicker).toBe("Yesterday at Small Knits");
    expect(text(cover.title)).toBe("Monday 14 December");
    expect(cover.rolls).toEqual({ value: "1,234", unit: "rolls" });
    expect(cover.window).toBe("6 AM Mon to 6 AM Tue · your production day");
    expect(cover.delta?.direction).toBe("up");
    expect(text(cover.delta!.text)).toBe("34 more than your usual 1,200");
    expect(cover.dial).toEqual({ lit: 1234 / 1500, usualAt: 0.8 });
    expect(cover.chips).toEqual(["A shift + B shift", "40 machines", "ready 6:45 AM"]);
    expect(cover.durationMs).toBe(6_500);
  });

  it("without a factory name the cover says whose story it is", () => {
    expect(scenes({}, "en", { factoryName: "  " })[0].kicker).toBe("Yesterday's story");
    expect(scenes({}, "hi", { factoryName: "" })[0].kicker).toBe("कल की कहानी");
  });

  it("a part-counted day shows no usual and a fully lit dial", () => {
    const cover = scenes({ partial: true, unknown_figures: ["A-01"] })[0];
    expect(cover.delta).toBeNull();
    expect(cover.dial).toEqual({ lit: 1, usualAt: null });
    expect(cover.note).toBe(
      "Figures for 1 machine could not be read, so they are left out. Part of this day was not counted, so it is not compared with your usual.",
    );
  });

  it.each([
    [1234, "same", "Right on your usual 1,234"],
    [1300, "down", "66 fewer than your usual 1,300"],
  ])("against a usual of %d the delta is %s", (usual, direction, want) => {
    const cover = scenes({ cover: { rolls: 1234, usual_rolls: usual, machines: 1 } })[0];
    expect(cover.delta?.direction).toBe(direction);
    expect(text(cover.delta!.text)).toBe(want);
    expect(cover.chips).toContain("1 machine");
  });

  it("shifts: the most rolls first, ties without a best mark", () => {
    const shifts = page(scenes(), "shifts");
    expect(text(shifts.title)).toBe("B shift made 50 more rolls");
    expect(shifts.rows.map((r) => [r.label, r.best])).toEqual([
      ["B shift", true],
      ["A shift", false],
    ]);
    expect(shifts.rows[0].values).toEqual(["2 PM to 10 PM", "450", "Efficiency 85%"]);
    expect(shifts.hours?.bars.map((b) => b.share)).toEqual([0.5, 1, 0, 0.25]);
    expect(shifts.hours?.bars[1].a11y).toBe("7 AM to 8 AM: 20 rolls");
    expect(shifts.durationMs).toBe(sceneDuration(7_000, 2));
    const tie = page(
      scenes({
        shifts: [
          { name: "A", start_ms: 1, end_ms: 2, rolls: 5 },
          { name: "Night", start_ms: 2, end_ms: 3, rolls: 5 },
        ],
      }),
      "shifts",
    );
    expect(text(tie.title)).toBe("A shift and Night made the same number of rolls");
    expect(tie.rows.some((r) => r.best)).toBe(false);
    const one = page(
      scenes({ shifts: [{ name: "A", start_ms: 1, end_ms: 2, rolls: 1 }] }),
      "shifts",
    );
    expect(text(one.title)).toBe("A shift made 1 roll");
  });

  it("the pages in between carry their figures", () => {
    const list = scenes();
    const floor = page(list, "floor");
    expect(text(floor.title)).toBe("The floor ran 87% of the time it was on");
    expect(floor.rows.map((r) => r.label)).toEqual(["Running", "Stopped", "Not known"]);
    expect(text(floor.facts[0])).toBe("Each machine ran 20h 0m and stood 3h 0m on average.");
    const machine = page(list, "machine");
    expect(text(machine.title)).toBe("A-01 ran 96% of the time it was on");
    expect(machine.sub).toBe("Top for 3 days running");
    expect(machine.action).toEqual({ kind: "machine", uid: "A01", label: "Open A-01" });
    const stopped = page(list, "stopped");
    expect(text(stopped.title)).toBe("B-02 stood still for 2h 5m");
    expect(stopped.sub).toBe("Efficiency 70%. 9 stops.");
    expect(text(stopped.facts[0])).toBe(
      "3 of its 5 Top IRO stops came between 7 AM and 9 AM. Top IRO repairs here took 3m 05s on average, against 1m 35s on the rest of the floor.",
    );
    expect(stopped.axis).toEqual(["6 AM", "12 PM", "6 PM", "12 AM", "6 AM"]);
    expect(stopped.marks).toEqual([{ from: 1 / 24, to: 2 / 24, top: true }]);
    const reasons = page(list, "reasons");
    expect(text(reasons.title)).toBe("Top IRO cost the most time, 5h 0m across the floor");
    expect(reasons.fine).toBe("1 other reason is below these. Machine Offline is left out.");
    expect(reasons.sub).toBe(
      "Roll changes are shown apart: 300, 4m 10s each on average. Changing a roll is work, not a fault.",
    );
    const unexplained = page(list, "unexplained");
    expect(text(unexplained.title)).toBe("One long stop worth asking about");
    expect(unexplained.sub).toBe("12 unexplained stops in all, 3h 0m of machine time.");
    expect(unexplained.rows[0].values).toEqual(["11 AM · A shift", "40m", "Signed in: Asha"]);
    expect(unexplained.emphasis).toBe("var(--ink)");
    const worker = page(list, "worker");
    expect(text(worker.title)).toBe("Asha's machines ran 93% of their time");
    expect(worker.sub).toBe("A shift · A-01, A-02, A-03, A-04 +1 · 8h 0m signed in");
    expect(text(worker.facts[0])).toBe("Fixed 4 stops, 2m 00s each on average.");
    const rolls = page(list, "rolls");
    expect(text(rolls.title)).toBe("1,231 full rolls, 3 cut short");
    expect(rolls.rows[0].values).toEqual(["10 AM", "88% of target"]);
    const worth = page(list, "worth");
    expect(text(worth.title)).toBe("D-04 ran slower than usual");
    expect(worth.rows[0].values).toEqual(["20 RPM, usual 25"]);
  });

  it("the page for today lists the focus with its item ids", () => {
    const today = page(scenes(), "today");
    expect(text(today.title)).toBe("3 things worth your morning");
    expect(today.items?.map((i) => [i.id, i.title, i.sub])).toEqual([
      ["0-machine-B02", "Look at B-02", "Top IRO: 5 stops, 1h 0m"],
      [
        `1-stop-C03-${STORY_START_MS + 5 * 3_600_000}`,
        "Ask about C-03's 40m stop",
        "It started at 11 AM, with no reason given.",
      ],
      ["2-slow", "Check the speed on D-04", "20% below its usual"],
    ]);
    const three = page(
      scenes({ focus: [{ kind: "slow", names: ["D-04", "E-05", "F-06"], pct_below: 12 }] }),
      "today",
    );
    expect(three.items?.[0].title).toBe("Check the speed on D-04, E-05 and F-06");
    expect(three.items?.[0].sub).toBe("12% below their usual");
    expect(today.action).toEqual({ kind: "reports", label: "Open the Daily summary" });
  });

  it("leaves out what the story lacks", () => {
    expect(scenes({}, "en", { showWorkers: false }).map((s) => s.kind)).not.toContain("worker");
    const bare = buildStoryScenes(
      parseDayStory({ version: 1, local_date: "2026-12-14", day_start_ms: 1, day_end_ms: 2 })!,
      "en",
      OPTIONS,
    );
    expect(bare.map((s) => s.kind)).toEqual(["cover", "today"]);
    expect(text(bare[1].title)).toBe("Nothing stands out this morning");
    expect(
      scenes({ most_stopped: { name: "B-02", stop_ms: 10 } }).map((s) => s.kind),
    ).not.toContain("stopped");
  });

  it("tells the story in Hindi with the same pages", () => {
    const list = scenes({}, "hi");
    expect(list).toHaveLength(11);
    expect(list[0].rolls?.unit).toBe("रोल");
    expect(list[0].window).toBe("6 AM सोम से 6 AM मंगल तक · आपका प्रोडक्शन दिन");
    expect(text(list[0].title)).toBe("सोमवार, 14 दिसंबर");
  });

  it("both languages have the same keys and the Hindi texts are in Devanagari", () => {
    expect(Object.keys(STORY_TEXTS_HI).sort()).toEqual(Object.keys(STORY_TEXTS_EN).sort());
    for (const [key, value] of Object.entries(STORY_TEXTS_HI)) {
      const sample =
        typeof value === "string"
          ? value
          : (value as (...a: unknown[]) => string | Segment[])("x", "y", "z", "w", "v");
      const written = typeof sample === "string" ? sample : text(sample);
      if (/[A-Za-z]|\p{Script=Devanagari}/u.test(written.replace(/[xyzwv]/g, "")))
        expect(written, key).toMatch(/\p{Script=Devanagari}/u);
    }
  });

  it("pages last at least six seconds and grow with their rows up to six", () => {
    expect(sceneDuration(5_000, 0)).toBe(6_000);
    expect(sceneDuration(7_000, 2)).toBe(7_800);
    expect(sceneDuration(7_000, 10)).toBe(9_400);
  });
});
