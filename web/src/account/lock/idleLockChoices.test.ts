import { describe, expect, it } from "vitest";
import { idleLockButtonLabel, idleLockChoiceLabel } from "./idleLockChoices";

describe("idleLockChoiceLabel", () => {
  it.each([
    [0, "Never"],
    [5, "After 5 minutes"],
    [15, "After 15 minutes"],
    [30, "After 30 minutes"],
    [60, "After 1 hour"],
    // A stored value outside the offered list still reads as minutes.
    [90, "After 90 minutes"],
  ])("%i → %s", (minutes, label) => expect(idleLockChoiceLabel(minutes)).toBe(label));
});

describe("idleLockButtonLabel", () => {
  it.each([
    [0, "Never"],
    [5, "5m"],
    [15, "15m"],
    [30, "30m"],
    [60, "1h"],
    [90, "90m"],
  ])("%i → %s", (minutes, label) => expect(idleLockButtonLabel(minutes)).toBe(label));
});
