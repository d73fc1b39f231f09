import { describe, expect, it } from "vitest";
import { pickerKey, pickerRowDelayMs, type PickerKeyOutcome } from "./machinePickerKeys";

describe("the machine picker's keys", () => {
  it.each<[string, string, number | null, string, number, PickerKeyOutcome]>([
    [
      "down from no highlight goes to the first",
      "a",
      null,
      "ArrowDown",
      3,
      { act: "move", highlight: 0 },
    ],
    [
      "up from no highlight goes to the last",
      "a",
      null,
      "ArrowUp",
      3,
      { act: "move", highlight: 2 },
    ],
    [
      "down from the last wraps to the first",
      "a",
      2,
      "ArrowDown",
      3,
      { act: "move", highlight: 0 },
    ],
    ["up from the first wraps to the last", "a", 0, "ArrowUp", 3, { act: "move", highlight: 2 }],
    ["arrows without hits do nothing", "zz", null, "ArrowDown", 0, { act: "none" }],
    ["Enter picks the highlighted hit", "a", 1, "Enter", 3, { act: "pick", index: 1 }],
    ["Enter without a highlight picks the first", "a", null, "Enter", 3, { act: "pick", index: 0 }],
    [
      "Enter with a highlight past fewer hits picks the first",
      "ab",
      4,
      "Enter",
      2,
      { act: "pick", index: 0 },
    ],
    ["Enter without hits does nothing", "zz", null, "Enter", 0, { act: "none" }],
    ["Escape with text clears it", "a", 0, "Escape", 3, { act: "clear" }],
    ["Escape on an empty field leaves it", "", null, "Escape", 0, { act: "leave" }],
  ])("%s", (_, text, highlight, key, hits, outcome) => {
    expect(pickerKey({ text, highlight }, key, hits)).toEqual(outcome);
  });

  it("staggers the rows 16 ms apart up to 64 ms", () => {
    expect([0, 1, 3, 4, 9].map(pickerRowDelayMs)).toEqual([0, 16, 48, 64, 64]);
  });
});
