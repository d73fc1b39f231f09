import { describe, expect, it } from "vitest";
import { isRecord } from "./records";

describe("isRecord", () => {
  it.each([
    ["a decoded object", JSON.parse('{"a":1}'), true],
    ["an empty object", {}, true],
    ["an object without a prototype", Object.create(null), true],
    ["a list, which has fields too", [1, 2], false],
    ["null", null, false],
    ["undefined", undefined, false],
    ["a text", "{}", false],
    ["a number", 0, false],
    ["a function", () => ({}), false],
  ])("%s", (_, value, expected) => {
    expect(isRecord(value)).toBe(expected);
  });
});
