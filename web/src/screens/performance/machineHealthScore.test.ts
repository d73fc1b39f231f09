import { describe, expect, it } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import type { MachineStatus } from "../../fleet/liveMachine";
import {
  faultFreeOf,
  gradeStyle,
  healthGrade,
  machineHealthScore,
  type MachineWithClock,
} from "./machineHealthScore";
import { clock, HOUR, NOW } from "./performanceFixtures";

function entry(
  status: MachineStatus,
  parts: { avail?: number; rpm?: number; peak?: number; misses?: number; disabled?: boolean },
): MachineWithClock {
  const withClock = parts.avail !== undefined;
  const c = withClock
    ? clock({ runMs: parts.avail! * HOUR, stopMs: (1 - parts.avail!) * HOUR })
    : null;
  return {
    machine: liveMachine({
      rpm: parts.rpm ?? null,
      misses: parts.misses ?? Number.NaN,
      ...(parts.disabled ? { disabled: true } : {}),
    }),
    key: "GW1_N1",
    status,
    clock: c,
    expectedSpeedRpm: parts.peak ?? null,
    runMs: c?.runMs ?? 0,
    pwrMs: c?.pwrMs ?? 0,
    stopMs: c?.stopMs ?? 0,
    doffWaitMs: 0,
  };
}

const score = (machine: MachineWithClock, series?: number[], stops?: number, windowMs = 0) =>
  machineHealthScore({
    machine,
    history: series?.map((rpm) => ({ rpm })),
    stops: { count: stops, windowMs },
    nowMs: NOW,
  });

describe("machineHealthScore", () => {
  it.each([
    [
      "availability, speed and steadiness alone weigh 70",
      entry("running", { avail: 0.9, rpm: 24, peak: 30 }),
      [30, 30, 30],
      { score: 89, grade: "Excellent", link: null, faultFree: null },
    ],
    [
      "the link alone is too little",
      entry("running", { misses: 1 }),
      undefined,
      { score: null, link: 0.8 },
    ],
    [
      "the link alone of an offline machine scores 0",
      entry("offline", { misses: 1 }),
      undefined,
      { score: 0 },
    ],
    [
      "a machine switched off never scores",
      entry("offline", { avail: 0.9, misses: 0, disabled: true }),
      [30, 30],
      { score: null, grade: "No data" },
    ],
    [
      "no speed while disconnected",
      entry("disconnected", { avail: 0.5, rpm: 24, peak: 30, misses: 0 }),
      [30, 30],
      { speed: null, score: 72, grade: "Good" },
    ],
  ])("%s", (_name, machine, series, expected) => {
    expect(score(machine, series)).toMatchObject(expected);
  });

  it("measures steadiness over the moving samples only, and needs two", () => {
    const machine = entry("running", { avail: 1 });
    expect(score(machine, [0, 20, Number.NaN, 20]).steadiness).toBe(1);
    expect(score(machine, [10, 30]).steadiness).toBe(0);
    expect(score(machine, [0, 30]).steadiness).toBeNull();
  });

  it.each([
    [4, 4 * HOUR, 0],
    [1, 4 * HOUR, 0.5],
    [0, 2 * HOUR, 1],
    [4, 90 * 60_000, null],
    [null, 4 * HOUR, null],
  ])("%s stops in %s ms are fault-free %s", (stops, windowMs, expected) => {
    expect(faultFreeOf(stops, windowMs)).toBe(expected);
  });

  it.each([
    [null, "No data", "var(--ink3)"],
    [85, "Excellent", "var(--run)"],
    [84, "Good", "var(--cy)"],
    [70, "Good", "var(--cy)"],
    [55, "Watch", "var(--stop)"],
    [54, "Critical", "var(--off)"],
    [Number.NaN, "No data", "var(--ink3)"],
  ])("a score of %s is %s", (value, grade, ink) => {
    expect(gradeStyle(healthGrade(value))).toEqual({ label: grade, ink });
  });
});
