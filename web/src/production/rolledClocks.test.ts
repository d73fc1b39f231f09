// @vitest-environment node
import { describe, expect, it } from "vitest";
import { liveMachine, NOW } from "../fleet/fixtures";
import { MINUTE_MS } from "../runtime/time";
import { emptyRunClock, settleClock, type RunClock } from "./runClock";
import { extendRunClockToNow, rollShiftClocks, type RolledClockMemory } from "./rolledClocks";

const KEY = "GW1_N1";
const serverClock = (o: Partial<RunClock> = {}): RunClock =>
  settleClock({
    ...emptyRunClock(),
    runMs: 30 * MINUTE_MS,
    stopMs: 30 * MINUTE_MS,
    anchorMs: NOW,
    hasSamples: true,
    sweptToMs: NOW,
    ...o,
  });
const running = (at: number) => liveMachine({ rpm: 120, state: 1, lastUpdate: at });
const stopped = (at: number) => liveMachine({ rpm: 0, state: 0, lastUpdate: at });

function roll(memory: RolledClockMemory, clock: RunClock, machine = running(NOW)) {
  return rollShiftClocks(memory, new Map([[KEY, clock]]), [machine]);
}

describe("rollShiftClocks", () => {
  it("starts from the server clock and extends with the state of the previous reading", () => {
    const server = serverClock();
    const first = roll(new Map(), server, running(NOW));
    expect(first.clocks.get(KEY)).toBe(server);
    // Two minutes later the machine reads stopped; the two minutes were run at the earlier reading.
    const second = roll(first.memory, server, stopped(NOW + 2 * MINUTE_MS));
    const rolled = second.clocks.get(KEY)!;
    expect([rolled.runMs, rolled.stopMs, rolled.anchorMs]).toEqual([
      32 * MINUTE_MS,
      30 * MINUTE_MS,
      NOW + 2 * MINUTE_MS,
    ]);
    expect([rolled.hasSamples, rolled.sweptToMs]).toEqual([true, NOW]);
    // The next minute is judged by the stopped reading.
    const third = roll(second.memory, server, stopped(NOW + 3 * MINUTE_MS)).clocks.get(KEY)!;
    expect([third.runMs, third.stopMs]).toEqual([32 * MINUTE_MS, 31 * MINUTE_MS]);
  });

  it("keeps the extension when the same-anchor clock comes back as a new object, with the new peak", () => {
    const first = roll(new Map(), serverClock(), running(NOW));
    const second = roll(first.memory, serverClock(), running(NOW + 2 * MINUTE_MS));
    const replaced = serverClock({ peakRpmUsed: 200 });
    const third = roll(second.memory, replaced, running(NOW + 2 * MINUTE_MS)).clocks.get(KEY)!;
    expect(third.runMs).toBe(32 * MINUTE_MS);
    expect(third.peakRpmUsed).toBe(200);
    expect(third.speedShare).toBeCloseTo(120 / 200);
  });

  it("restarts when the server clock has a new anchor", () => {
    const first = roll(new Map(), serverClock(), running(NOW));
    const second = roll(first.memory, serverClock(), running(NOW + 5 * MINUTE_MS));
    const fresh = serverClock({ anchorMs: NOW + 4 * MINUTE_MS, runMs: 40 * MINUTE_MS });
    expect(roll(second.memory, fresh, running(NOW + 5 * MINUTE_MS)).clocks.get(KEY)).toBe(fresh);
  });

  it("counts a silence longer than the sample gap between two readings as offline", () => {
    const first = roll(new Map(), serverClock(), running(NOW));
    const later = roll(first.memory, serverClock(), running(NOW + 5 * MINUTE_MS)).clocks.get(KEY)!;
    expect([later.runMs, later.offlineMs]).toEqual([30 * MINUTE_MS, 5 * MINUTE_MS]);
  });

  it("does not roll a machine whose readings stopped, and passes through clocks without a machine", () => {
    const first = roll(new Map(), serverClock(), running(NOW));
    const again = roll(first.memory, serverClock(), running(NOW));
    expect(again.clocks.get(KEY)!.runMs).toBe(30 * MINUTE_MS);
    const lone = serverClock();
    expect(
      rollShiftClocks(new Map(), new Map([["GW9_X", lone]]), [running(NOW)]).clocks.get("GW9_X"),
    ).toBe(lone);
  });
});

describe("extendRunClockToNow", () => {
  it("extends to now with the current state and answers none without a clock", () => {
    const offline = liveMachine({ lastUpdate: NOW - 10 * MINUTE_MS });
    const clock = extendRunClockToNow(
      offline,
      serverClock({ anchorMs: NOW - 10 * MINUTE_MS }),
      NOW,
    )!;
    expect([clock.offlineMs, clock.runMs]).toEqual([10 * MINUTE_MS, 30 * MINUTE_MS]);
    expect(extendRunClockToNow(offline, undefined, NOW)).toBeNull();
    const capped = extendRunClockToNow(
      running(NOW),
      serverClock({ anchorMs: NOW - 10 * MINUTE_MS }),
      NOW,
      NOW - 5 * MINUTE_MS,
    )!;
    expect(capped.runMs).toBe(35 * MINUTE_MS);
  });
});
