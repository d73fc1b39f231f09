import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { RollRow } from "../../production/rollEvents";
import { dialogContext, dialogMachine, END, MINUTE, START } from "./dialogFixtures";
import { setFactoryTimeZone } from "../../runtime/time";
import {
  recordScope,
  shiftTabs,
  windowRangeLine,
  type HistoryDialogContext,
} from "./historyDialogContext";
import { PANEL_RESTARTED_TEXT, rollsDialogModel, type RollsSource } from "./rollsDialogModel";

const machine = { ...dialogMachine, target1: 1500 };
// The rolls dialog is read over the whole of Shift A.
const context = (fields: Partial<HistoryDialogContext> = {}) =>
  dialogContext({ machine, windowEndMs: END, ...fields });

/** A finished, complete roll from minute `from` lasting `minutes`. */
const roll = (
  n: number,
  from: number,
  minutes: number,
  fields: Partial<RollRow> = {},
): RollRow => ({
  n,
  startedMs: START + from * MINUTE,
  endedMs: START + (from + minutes) * MINUTE,
  counter: 1200,
  set: 1500,
  complete: true,
  ...fields,
});

const source = (fields: Partial<RollsSource> = {}): RollsSource => ({
  rolls: [roll(1, 0, 40), roll(2, 45, 50), roll(3, 100, 60)],
  loading: false,
  failed: false,
  ready: true,
  panelRestarted: false,
  rollDetailUsable: true,
  rollDetailComplete: true,
  ...fields,
});

const tiles = (model: ReturnType<typeof rollsDialogModel>) => model.ledger.map((t) => t.value);

beforeEach(() => setFactoryTimeZone("Asia/Kolkata"));
afterEach(() => setFactoryTimeZone(null));

describe("rollsDialogModel's figures", () => {
  it("three finished rolls of 40, 50 and 60 minutes average 50m", () => {
    const model = rollsDialogModel(context(), source());
    expect(model.ledger).toEqual([
      { label: "COMPLETED", value: "3", sub: "this shift", ink: "var(--ink2)" },
      { label: "AVG TIME PER ROLL", value: "50m", sub: "start to end", ink: "var(--cy)" },
    ]);
    expect(model.countLine).toBe("3 rolls");
    expect(model.setLine).toBe("Set value 1,500");
    expect(model.title).toBe("A-07 / Rolls");
    expect(model.sub).toBe("ROLLS");
    expect(model.recordScope).toBe(`GW1_A07:${START}:current:rolls`);
  });

  it.each<[string, Partial<HistoryDialogContext>, Partial<RollsSource>, string[], string, string]>([
    ["while loading", {}, { loading: true, ready: false }, ["—", "—"], "Loading…", ""],
    [
      "after a failure",
      {},
      { failed: true, ready: false },
      ["—", "—"],
      "Could not load records for this shift",
      "Set value 1,500",
    ],
    [
      "after a panel restart on the current tab",
      {},
      { panelRestarted: true },
      ["—", "—"],
      PANEL_RESTARTED_TEXT,
      `${PANEL_RESTARTED_TEXT} · Set value 1,500`,
    ],
    [
      "after a panel restart seen from the previous shift's tab",
      { tab: "previous", live: false },
      { panelRestarted: true },
      ["3", "50m"],
      "3 rolls",
      "Set value 1,500",
    ],
    [
      "with incomplete roll detail and nothing completed",
      {},
      { rollDetailComplete: false, rolls: [roll(1, 0, 40, { complete: false })] },
      ["—", "40m"],
      "",
      "Set value 1,500",
    ],
    [
      "with unusable roll detail on a live window without a set value",
      { machine: { ...machine, target1: 0 } },
      { rollDetailUsable: false },
      ["3", "50m"],
      "3 rolls",
      "",
    ],
    [
      "on a live window without a set value",
      { machine: { ...machine, target1: 0 } },
      {},
      ["3", "50m"],
      "3 rolls",
      "No set value on the panel yet",
    ],
  ])("%s", (_name, ctx, src, values, countLine, setLine) => {
    const model = rollsDialogModel(context(ctx), source(src));
    expect(tiles(model)).toEqual(values);
    expect(model.countLine).toBe(countLine);
    expect(model.setLine).toBe(setLine);
  });

  it("takes a finished window's set value from its newest roll that has one", () => {
    const model = rollsDialogModel(
      context({ live: false, tab: "previous" }),
      source({ rolls: [roll(1, 0, 40, { set: 900 }), roll(2, 45, 50, { set: 0 })] }),
    );
    expect(model.setLine).toBe("Set value 900");
    expect(model.ledger[0].sub).toBe("previous shift");
  });

  it("shows no rows while loading and says when there are none", () => {
    expect(rollsDialogModel(context(), source({ loading: true })).rolls).toEqual([]);
    expect(rollsDialogModel(context(), source({ loading: true })).emptyLine).toBe("");
    expect(rollsDialogModel(context(), source({ rolls: [] })).emptyLine).toBe(
      "No rolls recorded yet",
    );
  });
});

describe("rollsDialogModel's rows", () => {
  it("lists newest first with times, durations, the counter line and the gap", () => {
    const [third, second, first] = rollsDialogModel(context(), source()).rolls;
    expect(third).toEqual({
      n: "3",
      recordKey: "roll:3",
      started: "9:40:00 AM",
      sDate: "5 Feb 2026",
      ended: "10:40:00 AM",
      eDate: "5 Feb 2026",
      endLabel: "ENDED",
      dur: "1h 00m",
      state: "COMPLETED",
      state_ink: "var(--run)",
      line: "Counter 1,200 · Set 1,500 · 80%",
      gap: "Gap after previous roll 5m",
    });
    expect(second.gap).toBe("Gap after previous roll 5m");
    expect(first.gap).toBe("");
  });

  it("ends an offline machine's roll in progress at its last-seen time", () => {
    const quiet = { ...machine, lastUpdate: START + 150 * MINUTE, online: false };
    const [open] = rollsDialogModel(
      context({ machine: quiet }),
      source({ rolls: [roll(4, 120, 80, { inProgress: true, complete: false })] }),
    ).rolls;
    expect(open).toMatchObject({
      dur: "30m",
      ended: "—",
      eDate: "",
      state: "IN PROGRESS WHEN LAST RECEIVED",
      state_ink: "var(--stop)",
    });
  });

  it.each<
    [string, Partial<HistoryDialogContext>, Partial<RollRow>, Partial<Record<string, string>>]
  >([
    ["in progress on a live window", {}, { inProgress: true }, { state: "IN PROGRESS" }],
    [
      "carried over at a finished window's end",
      { live: false },
      { inProgress: true, carriedOut: true },
      { state: "CARRIED OVER TO NEXT SHIFT", eDate: "Carried over to next shift", ended: "—" },
    ],
    [
      "still on the machine at a finished window's end",
      { live: false },
      { inProgress: true },
      { state: "STILL ON THE MACHINE AT SHIFT END", eDate: "" },
    ],
    [
      "of an unknown state",
      {},
      { inProgress: true, inProgressKnown: false, carriedOut: true },
      { state: "STATE UNKNOWN", dur: "—", eDate: "" },
    ],
    [
      "carried in",
      {},
      { carriedIn: true },
      { started: "—", sDate: "Carried over from previous shift", dur: "20m" },
    ],
    [
      "without a usable start",
      {},
      { durationUnknown: true, startedMs: 0 },
      { started: "—", sDate: "", dur: "—" },
    ],
    [
      "incomplete, without a set value",
      {},
      { complete: false, set: 0 },
      { state: "INCOMPLETE", state_ink: "var(--stop)", line: "Counter 1,200 · Set 0 · —" },
    ],
  ])("a roll %s", (_name, ctx, fields, expected) => {
    const [row] = rollsDialogModel(
      context(ctx),
      source({ rolls: [roll(5, 10, 20, fields)] }),
    ).rolls;
    expect(row).toMatchObject(expected);
  });
});

describe("the history dialogs' shared lines", () => {
  it("offers three tabs, the previous one saying while it loads", () => {
    const ctx = context({ pendingTab: "previous" });
    const tabs = shiftTabs(ctx);
    expect(tabs.map((tab) => [tab.label, tab.pending])).toEqual([
      ["Current shift", false],
      ["Loading previous shift…", true],
      ["Date + shift", false],
    ]);
    tabs[2].go();
    expect(ctx.setTab).toHaveBeenCalledWith("date");
    expect(shiftTabs(context())[1].label).toBe("Previous shift");
  });

  it.each([
    [START, END, "Shift A · 5 Feb 2026, 8:00 AM → 5 Feb 2026, 4:00 PM"],
    [START, START, "Shift A"],
  ])("writes the window %#", (startMs, endMs, line) => {
    expect(windowRangeLine(context({ windowStartMs: startMs, windowEndMs: endMs }))).toBe(line);
  });

  it("keys the record scope by machine, window, tab and reason", () => {
    expect(recordScope(context({ tab: "date", machine: null }), "offline")).toBe(
      `:${START}:date:offline`,
    );
  });
});
