import { describe, expect, it } from "vitest";
import { formatAnimatedNumber, parseAnimatedNumber } from "./animatedNumber";

describe("figure texts", () => {
  it.each([
    [
      "1,234,567",
      { prefix: "", suffix: "", value: 1234567, decimals: 0, groups: { last: 3, before: 3 } },
    ],
    [
      "12,34,567",
      { prefix: "", suffix: "", value: 1234567, decimals: 0, groups: { last: 3, before: 2 } },
    ],
    ["98.5%", { prefix: "", suffix: "%", value: 98.5, decimals: 1, groups: null }],
    [
      "₹ 4,200 / day",
      { prefix: "₹ ", suffix: " / day", value: 4200, decimals: 0, groups: { last: 3, before: 3 } },
    ],
    ["-12.40 kg", { prefix: "", suffix: " kg", value: -12.4, decimals: 2, groups: null }],
    ["0", { prefix: "", suffix: "", value: 0, decimals: 0, groups: null }],
  ])("%s reads as a figure", (text, want) => {
    expect(parseAnimatedNumber(text)).toEqual(want);
  });

  it.each(["—", "", "12:30", "1.2.3", "v2 of 3", "1,2"])("%j is not a figure", (text) => {
    expect(parseAnimatedNumber(text)).toBeNull();
  });

  it.each([
    ["12,34,567", 123456.7, "1,23,457"],
    ["12,34,567", 1234567, "12,34,567"],
    ["1,234,567", 98765, "98,765"],
    ["98.5%", 3.14159, "3.1%"],
    ["₹ 4,200 / day", 999, "₹ 999 / day"],
    ["-12.40 kg", -0.001, "0.00 kg"],
    ["-12.40 kg", -6.2, "-6.20 kg"],
    ["1,234", 0, "0"],
  ])("%s writes %d as %s", (text, value, want) => {
    expect(formatAnimatedNumber(value, parseAnimatedNumber(text)!)).toBe(want);
  });
});
