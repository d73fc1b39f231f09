import { describe, expect, it } from "vitest";
import { monthGuard } from "./monthGuard";

const MIN = 60_000;
// 2026-12-15T04:30:00Z, 10:00 in Kolkata.
const NOW = Date.UTC(2026, 11, 15, 4, 30);
const measured = (ageMs: number, offsetMs = 250) => ({
  measurement: { offsetMs, clientMs: NOW - offsetMs - ageMs, monotonicMs: 1_000 },
  monotonicNow: 1_000 + ageMs,
});

describe("monthGuard", () => {
  it.each([
    ["4 minutes old", 4 * MIN, NOW, true],
    ["6 minutes old", 6 * MIN, NOW, false],
    ["off by more than a second", 0, NOW + 1_500, false],
    // 23:55 on the last day of November in Kolkata.
    ["near a month's end", 0, Date.UTC(2026, 10, 30, 18, 25), false],
    ["ten minutes into a month", 0, Date.UTC(2026, 10, 30, 18, 41), true],
  ])("%s: shareable %s", (_, age, now, shareable) => {
    const { measurement, monotonicNow } = measured(age);
    // Off by more than a second: the screen clock moved on and the measurement did not.
    const drift = now === NOW + 1_500 ? 0 : now - NOW;
    const m = { ...measurement, clientMs: measurement.clientMs + drift };
    const guard = monthGuard(m, "Asia/Kolkata", now, monotonicNow);
    expect(guard.shareable).toBe(shareable);
  });

  it("keys the zone, the offset and the factory-local month", () => {
    const { measurement, monotonicNow } = measured(0);
    expect(monthGuard(measurement, "Asia/Kolkata", NOW, monotonicNow).key).toBe(
      "Asia/Kolkata:250:2026-12",
    );
    // 20:00Z on 30 November is already December in Kolkata, still November in UTC.
    const late = Date.UTC(2026, 10, 30, 20, 0);
    const m = { ...measurement, clientMs: late - 250 };
    expect(monthGuard(m, "Asia/Kolkata", late, monotonicNow).key).toBe("Asia/Kolkata:250:2026-12");
    expect(monthGuard(m, "UTC", late, monotonicNow).key).toBe("UTC:250:2026-11");
  });

  it.each([
    ["no measurement", null, "Asia/Kolkata"],
    ["an unknown zone", measured(0).measurement, "Mars/Base"],
    ["no zone", measured(0).measurement, null],
    ["a non-finite field", { offsetMs: NaN, clientMs: NOW, monotonicMs: 0 }, "UTC"],
  ])("%s gives no key", (_, measurement, zone) => {
    expect(monthGuard(measurement, zone, NOW, 1_000)).toEqual({ key: null, shareable: false });
  });
});
