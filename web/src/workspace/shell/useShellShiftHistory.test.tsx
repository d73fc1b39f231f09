import { cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import type { LiveMachine } from "../../fleet/liveMachine";
import { fakeHistoryClient, HOUR, MIN, minuteRows } from "../../history/fleetShiftFixtures";
import { DEFAULT_SHIFTS, type FactoryShiftConfig } from "../../production/shiftConfig";
import { useShellShiftHistory, type ShellShiftHistoryInput } from "./useShellShiftHistory";

afterEach(cleanup);

// NOW is 14:30 in Kolkata: shift B (08:30 to 16:30 UTC) runs, shift A handed over to it at 08:30 UTC.
const B_START = NOW - 30 * MIN;
const A_START = B_START - 8 * HOUR;
const TIMETABLE: FactoryShiftConfig = {
  shifts: [...DEFAULT_SHIFTS],
  timezone: "Asia/Kolkata",
  timezoneRequired: false,
  noShiftPeriods: [],
};

const running = (overrides: Partial<LiveMachine> = {}) =>
  liveMachine({ nodeId: "N1", rpm: 20, state: 1, count1: 300, target1: 1000, ...overrides });
const FLOOR = [running(), liveMachine({ nodeId: "N2", heldCard: true })];

function harness(input: Partial<ShellShiftHistoryInput> = {}) {
  // The gateway answers for both panels, the held one too.
  const rows = (call: { startMs: number; endMs: number }) =>
    new Map(
      ["N1", "N2"].map((node) => [
        node,
        minuteRows(call.startMs, call.endMs, { rpm: 20, perMinute: 2 }),
      ]),
    );
  const fake = fakeHistoryClient({ gateways: { GW1: rows } });
  const first: ShellShiftHistoryInput = {
    machines: FLOOR,
    shiftConfig: TIMETABLE,
    factoryConfig: { machine_peak_rpm: { N1: { rpm: 25, effective_from_ms: 1 } } },
    nowMs: NOW,
    active: true,
    lateDataByGateway: {},
    serverTimeSeenMs: null,
    ...input,
  };
  const hook = renderHook(
    (props: ShellShiftHistoryInput) => useShellShiftHistory(props, fake.client),
    { initialProps: first },
  );
  return { ...hook, fake, first };
}

describe("the shell's fleet shift history", () => {
  it("reads the current and the previous shift without the held cards", async () => {
    const { result, fake } = harness();
    await waitFor(() => expect(result.current.prevShift).not.toBeNull());
    await waitFor(() => expect(result.current.shiftClocks.loading).toBe(false));
    expect(fake.gatewayCalls.map((call) => [call.startMs, call.endMs]).sort()).toEqual([
      [A_START, B_START],
      [B_START, NOW],
    ]);
    const { shiftClocks, prevShift } = result.current;
    expect([...shiftClocks.byKey.keys()]).toEqual(["GW1_N1"]);
    expect([...shiftClocks.rollsByKey.keys()]).toEqual(["GW1_N1"]);
    expect(shiftClocks.rollsWindowStartMs).toBe(B_START);
    // The factory's desired speed grades the clock: 20 of 25 RPM.
    expect(shiftClocks.byKey.get("GW1_N1")?.effPct).toBe(80);
    expect(prevShift?.label).toMatch(/^A Shift/);
    expect([...(prevShift?.rollsByKey.keys() ?? [])]).toEqual(["GW1_N1"]);
  });

  it("rolls the clocks forward with each newer reading and keeps them while nothing new was heard", async () => {
    const { result, rerender, first } = harness();
    await waitFor(() => expect(result.current.shiftClocks.byKey.size).toBe(1));
    const read = result.current.shiftClocks.byKey.get("GW1_N1")!;
    rerender({
      ...first,
      machines: [running({ lastUpdate: NOW + 30_000 }), FLOOR[1]],
      nowMs: NOW + 31_000,
    });
    const rolled = result.current.shiftClocks.byKey;
    expect(rolled.get("GW1_N1")?.runMs).toBe(read.runMs + 30_000);
    rerender({
      ...first,
      machines: [running({ lastUpdate: NOW + 30_000 }), FLOOR[1]],
      nowMs: NOW + 32_000,
    });
    expect(result.current.shiftClocks.byKey).toBe(rolled);
  });

  it.each([
    [
      "no timetable: the last 8 hours only, without a desired speed",
      { shiftConfig: { ...TIMETABLE, shifts: [] } },
      1,
    ],
    ["a hidden window: nothing", { active: false }, 0],
  ])("reads %s", async (_name, input, reads) => {
    const { result, fake } = harness(input);
    await waitFor(() => expect(result.current.shiftClocks.loading).toBe(false));
    expect(fake.gatewayCalls).toHaveLength(reads);
    expect(result.current.prevShift).toBeNull();
    if (reads > 0) expect(result.current.shiftClocks.byKey.get("GW1_N1")?.effPct).toBe(100);
  });
});
