import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setFactoryTimeZone } from "../../runtime/time";
import { NO_LATER_RECORDS_NOTE, type StopEpisode } from "../stopEpisodes";
import { END, MINUTE, START } from "./dialogFixtures";
import { recordKeyOf, recordRow } from "./recordRow";

const at = (minutes: number) => START + minutes * MINUTE;
const episode = (fields: Partial<StopEpisode> = {}): StopEpisode => ({
  onsetMs: at(60),
  resolveMs: at(70),
  startKind: "observed",
  endKind: "resolved",
  ...fields,
});

beforeEach(() => setFactoryTimeZone("Asia/Kolkata"));
afterEach(() => setFactoryTimeZone(null));

describe("recordRow", () => {
  it("writes a resolved stop with its times, dates and length", () => {
    expect(recordRow(episode(), "3", true, START, END)).toEqual({
      n: "3",
      at: "9:00:00 AM",
      date: "5 Feb 2026",
      onsetWord: "OCCURRED",
      res: "9:10:00 AM",
      resDate: "5 Feb 2026",
      resolveWord: "RESOLVED",
      resolveInk: "var(--run)",
      durLabel: "10 min",
      sourceMark: "",
      sourceTitle: "Recorded at the machine",
    });
  });

  it.each<[string, Partial<StopEpisode>, object]>([
    [
      "a flicker",
      { resolveMs: at(60) + 1_500, blip: true },
      { resolveWord: "FLICKER", resolveInk: "var(--ink3)" },
    ],
    [
      "a stop still open",
      { resolveMs: null, endKind: "open" },
      {
        resolveWord: "STILL OPEN",
        res: "—",
        resDate: "",
        resolveInk: "var(--ink3)",
        durLabel: "Open",
      },
    ],
    [
      "a stop carried across both of the window's edges",
      { onsetMs: START, resolveMs: END, startKind: "carried", endKind: "carried" },
      {
        at: "8:00:00 AM",
        date: "Shift changed",
        res: "4:00:00 PM",
        resDate: "Shift changed",
        resolveWord: "SHIFT ENDED",
        resolveInk: "var(--stop)",
        durLabel: "Duration unknown",
      },
    ],
    [
      "a stop cut off by a disconnection",
      { resolveMs: null, endKind: "disconnected" },
      {
        resolveWord: "WENT OFFLINE",
        res: "—",
        resDate: "Machine disconnected",
        resolveInk: "var(--ink3)",
        durLabel: "Machine disconnected",
      },
    ],
    [
      "a stop whose records end",
      { endKind: "coverage_boundary", resolveNote: NO_LATER_RECORDS_NOTE },
      { resolveWord: "LAST CONFIRMED", resDate: NO_LATER_RECORDS_NOTE, resolveInk: "var(--ink3)" },
    ],
    ["a stop of unknown length", { durationUnknown: true }, { durLabel: "Duration unknown" }],
    [
      "a stop that began while the machine was away",
      { onsetMs: null, startKind: "disappeared", onsetNote: "" },
      { at: "—", date: "Machine disconnected" },
    ],
  ])("writes %s", (_name, fields, expected) => {
    expect(recordRow(episode(fields), "1", true, START, END)).toMatchObject(expected);
  });

  it.each<[boolean | null, string, string]>([
    [true, "", "Recorded at the machine"],
    [false, "≈ ", "estimated from the minute readings"],
    [null, "", "Available stop detail"],
  ])("names the source for a recorder flag of %s", (recorder, sourceMark, sourceTitle) => {
    expect(recordRow(episode(), "1", recorder, START, END)).toMatchObject({
      sourceMark,
      sourceTitle,
    });
  });
});

describe("recordKeyOf", () => {
  it.each<[Partial<StopEpisode>, string]>([
    [{}, `observed:${at(60)}`],
    [{ onsetMs: null, startKind: "disappeared", returnMs: at(65) }, `disappeared:${at(65)}`],
    [{ onsetMs: null, startKind: "disappeared" }, `disappeared:${at(70)}`],
    [
      { onsetMs: null, resolveMs: null, startKind: "disappeared", observedEndMs: at(66) },
      `disappeared:${at(66)}`,
    ],
    [{ onsetMs: null, resolveMs: null, startKind: "disappeared" }, "disappeared:unanchored-4"],
  ])("keys %j", (fields, key) => {
    expect(recordKeyOf(episode(fields), 4)).toBe(key);
  });
});
