import { describe, expect, it } from "vitest";
import type { RollDialogRow } from "../dialogs/rollsDialogModel";
import {
  emptyMessage,
  endText,
  rollProgress,
  uncertainDuration,
  type HistoryWorkspaceModel,
} from "./historyRows";

describe("history rows", () => {
  it.each([
    ["—", "STILL OPEN", "Ongoing"],
    ["—", "STILL ABSENT", "Ongoing"],
    ["—", "SEEN STOPPED", "Ongoing"],
    ["—", "IN PROGRESS", "Ongoing"],
    ["—", "IN PROGRESS WHEN LAST RECEIVED", "—"],
    ["—", "RESOLVED", "—"],
    ["", "RESOLVED", "—"],
    ["8:10:00 AM", "STILL OPEN", "8:10:00 AM"],
  ])("end %j of a %s row reads %j", (end, word, text) => {
    expect(endText(end, word)).toBe(text);
  });

  it.each([
    ["Duration unknown", true],
    ["Open", true],
    ["Duration still arriving", true],
    ["10m", false],
    ["00:10:00", false],
  ])("a duration of %j is uncertain: %s", (text, uncertain) => {
    expect(uncertainDuration(text)).toBe(uncertain);
  });

  const roll = (state: string, line: string) => ({ state, line }) as RollDialogRow;
  it.each([
    [roll("IN PROGRESS", "Counter 185 · Set 500 · 37%"), 37],
    [roll("IN PROGRESS WHEN LAST RECEIVED", "Counter 1 · Set 500 · 0.2%"), 0.2],
    [roll("IN PROGRESS", "Counter 600 · Set 500 · 120%"), null],
    [roll("IN PROGRESS", "—"), null],
    [roll("COMPLETED", "Counter 500 · Set 500 · 100%"), null],
  ])("the progress of %o is %s", (row, share) => {
    expect(rollProgress(row)).toBe(share);
  });

  const model = (over: Partial<HistoryWorkspaceModel>) =>
    ({ countLine: "", emptyLine: "", note: "", ...over }) as HistoryWorkspaceModel;
  it.each([
    [
      {
        recordsFailed: true,
        recordsError: "Could not load records for this shift",
        countLine: "x",
      },
      "Could not load records for this shift",
    ],
    [{ countLine: "Loading…", emptyLine: "No records for this shift yet" }, "Loading…"],
    [{ emptyLine: "No rolls recorded yet" }, "No rolls recorded yet"],
    [{}, "No records for this shift"],
  ])("without rows %o says %j", (over, text) => {
    expect(emptyMessage(model(over))).toBe(text);
  });
});
