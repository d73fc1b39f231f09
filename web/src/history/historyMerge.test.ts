// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { HistoryPoint } from "../fleet/historyPoint";
import { HOUR_MS } from "../runtime/time";
import { historyHours, mergeHistoryPoints } from "./historyMerge";

const at = (ts: number, rpm: number): HistoryPoint => ({ ts, rpm });
const shown = (points: readonly HistoryPoint[]) => points.map((p) => `${p.ts}:${p.rpm}`);

describe("history hours", () => {
  it.each([
    [0, 0, 0],
    [0, 1, 1],
    [0, HOUR_MS, 1],
    [0, HOUR_MS + 1, 2],
    [0, 12 * HOUR_MS, 12],
    [HOUR_MS, 0, 0],
  ])("from %i to %i is %i", (start, end, hours) => {
    expect(historyHours(start, end)).toBe(hours);
  });
});

describe("merging a read into the held points", () => {
  it.each([
    {
      name: "held before the start, the answer from it on",
      cached: [at(1, 10), at(2, 11), at(3, 12)],
      answer: [at(2, 21), at(3, 22), at(4, 23)],
      fromMs: 2,
      merged: ["1:10", "2:21", "3:22", "4:23"],
    },
    {
      name: "a held point the answer no longer has is dropped in its range",
      cached: [at(1, 10), at(3, 12)],
      answer: [at(4, 23)],
      fromMs: 2,
      merged: ["1:10", "4:23"],
    },
    {
      name: "answer points before the start are not taken",
      cached: [at(1, 10)],
      answer: [at(1, 99), at(5, 25)],
      fromMs: 2,
      merged: ["1:10", "5:25"],
    },
    {
      name: "out of order and repeated times come out sorted, the answer's last",
      cached: [at(1, 10)],
      answer: [at(6, 26), at(4, 24), at(6, 36)],
      fromMs: 0,
      merged: ["4:24", "6:36"],
    },
    { name: "nothing held", cached: [], answer: [at(4, 24)], fromMs: 0, merged: ["4:24"] },
  ])("$name", ({ cached, answer, fromMs, merged }) => {
    expect(shown(mergeHistoryPoints(cached, answer, fromMs))).toEqual(merged);
  });
});
