import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { fakeHistoryClient, HOUR, MIN, minuteRows, T0 } from "./fleetShiftFixtures";
import { SHIFT_HISTORY_FAILED_TEXT, type FleetHistoryClient } from "./fleetShiftHistory";
import type { HistoryPoint } from "../fleet/historyPoint";
import { useFleetShiftHistory, type FleetShiftHistoryInput } from "./useFleetShiftHistory";

afterEach(cleanup);

const END = T0 + 8 * HOUR;
const floor = (...nodes: string[]) =>
  nodes.map((id) => ({ gatewayUid: id.split("/")[0], nodeId: id.split("/")[1] }));
const rowsOf = (...nodes: string[]) =>
  new Map(nodes.map((node) => [node, minuteRows(T0, END, { rpm: 20 })]));

function mount(client: FleetHistoryClient, first: FleetShiftHistoryInput) {
  return renderHook((input: FleetShiftHistoryInput) => useFleetShiftHistory(input, client), {
    initialProps: first,
  });
}

const settled = async (result: { current: { loading: boolean } }) =>
  waitFor(() => expect(result.current.loading).toBe(false));

describe("when the fleet shift history reads", () => {
  it("reads a finished shift once, however often the same floor is handed in again", async () => {
    const fake = fakeHistoryClient({ gateways: { G1: rowsOf("N1", "N2"), G2: rowsOf("N1") } });
    const input = {
      machines: floor("G1/N1", "G1/N2", "G2/N1"),
      startMs: T0,
      endMs: END,
      peakByNode: {},
    };
    const { result, rerender } = mount(fake.client, input);
    expect(result.current.loading).toBe(true);
    await settled(result);
    const shown = result.current;
    expect([...shown.byKey.keys()].sort()).toEqual(["G1_N1", "G1_N2", "G2_N1"]);
    for (let i = 0; i < 5; i += 1)
      rerender({ ...input, machines: floor("G2/N1", "G1/N2", "G1/N1"), peakByNode: {} });
    await act(async () => {});
    expect(fake.gatewayCalls).toHaveLength(2);
    // The same content keeps the same result: regions drawn from it are not rebuilt.
    expect(result.current).toBe(shown);

    rerender({ ...input, machines: floor("G1/N1", "G1/N2") });
    await settled(result);
    await waitFor(() => expect(fake.gatewayCalls).toHaveLength(3));
  });

  it("reads a running shift again only when its end crosses a 10-minute step", async () => {
    const fake = fakeHistoryClient({ gateways: { G1: rowsOf("N1") } });
    const input = {
      machines: floor("G1/N1"),
      startMs: T0,
      endMs: T0 + HOUR + MIN,
      peakByNode: {},
      lateDataByGateway: {},
    };
    const { result, rerender } = mount(fake.client, input);
    await settled(result);
    for (const minutes of [2, 5, 9]) rerender({ ...input, endMs: T0 + HOUR + minutes * MIN });
    await act(async () => {});
    expect(fake.gatewayCalls).toHaveLength(1);
    rerender({ ...input, endMs: T0 + HOUR + 10 * MIN });
    await waitFor(() => expect(fake.gatewayCalls).toHaveLength(2));
    // It reads up to the end it was handed, and the clock is anchored there.
    expect(fake.gatewayCalls[1].endMs).toBe(T0 + HOUR + 10 * MIN);
    await waitFor(() =>
      expect(result.current.byKey.get("G1_N1")?.anchorMs).toBe(T0 + HOUR + 10 * MIN),
    );
  });

  it("starts loading only while active", async () => {
    const fake = fakeHistoryClient({ gateways: { G1: rowsOf("N1") } });
    const input = {
      machines: floor("G1/N1"),
      startMs: T0,
      endMs: END,
      peakByNode: {},
      active: false,
    };
    const { result, rerender } = mount(fake.client, input);
    expect(result.current.loading).toBe(false);
    await act(async () => {});
    expect(fake.gatewayCalls).toHaveLength(0);
    rerender({ ...input, active: true });
    await waitFor(() => expect(result.current.rollsWindowStartMs).toBe(T0));
  });
});

describe("what the fleet shift history shows", () => {
  it("grades for a new peak speed at once, without reading again", async () => {
    const fake = fakeHistoryClient({ gateways: { G1: rowsOf("N1", "N2") } });
    const input = { machines: floor("G1/N1", "G1/N2"), startMs: T0, endMs: END, peakByNode: {} };
    const { result, rerender } = mount(fake.client, input);
    await settled(result);
    expect(result.current.byKey.get("G1_N1")?.effPct).toBe(100);
    const before = result.current;
    rerender({ ...input, peakByNode: { N1: { rpm: 25, effectiveFromMs: 0 } } });
    expect(result.current.byKey.get("G1_N1")?.effPct).toBe(80);
    expect(result.current.byKey.get("G1_N2")).toBe(before.byKey.get("G1_N2"));
    expect(result.current.rollsByKey).toBe(before.rollsByKey);
    await act(async () => {});
    expect(fake.gatewayCalls).toHaveLength(1);
  });

  it("says so when no machine could be read, and tries again on the next change", async () => {
    let failing = true;
    const fake = fakeHistoryClient({
      gateways: { G1: () => (failing ? new Error("Could not load history (503)") : rowsOf("N1")) },
    });
    const input = { machines: floor("G1/N1"), startMs: T0, endMs: END, peakByNode: {} };
    const { result, rerender } = mount(fake.client, input);
    await settled(result);
    expect(result.current.error).toBe(SHIFT_HISTORY_FAILED_TEXT);
    failing = false;
    // A change that would not read after a good answer reads after a failed one.
    rerender({ ...input, peakByNode: { N1: { rpm: 25, effectiveFromMs: 0 } } });
    await waitFor(() => expect(result.current.error).toBeNull());
    expect(fake.gatewayCalls).toHaveLength(2);
    expect(result.current.byKey.get("G1_N1")?.effPct).toBe(80);
  });

  it("drops the answers of a read that a newer one replaced", async () => {
    let releaseOld: (rows: ReadonlyMap<string, readonly HistoryPoint[]>) => void = () => {};
    const fake = fakeHistoryClient({
      gateways: {
        G1: (call) =>
          call.startMs === T0
            ? new Promise((resolve) => {
                releaseOld = resolve;
              })
            : new Map([["N1", minuteRows(T0 + HOUR, END, { rpm: 12 })]]),
      },
    });
    const input = { machines: floor("G1/N1"), startMs: T0, endMs: END, peakByNode: {} };
    const { result, rerender } = mount(fake.client, input);
    await waitFor(() => expect(fake.gatewayCalls).toHaveLength(1));
    rerender({ ...input, startMs: T0 + HOUR });
    await settled(result);
    expect(result.current.rollsWindowStartMs).toBe(T0 + HOUR);
    await act(async () => releaseOld(rowsOf("N1")));
    expect(result.current.rollsWindowStartMs).toBe(T0 + HOUR);
    expect(result.current.byKey.get("G1_N1")?.lastRpm).toBe(12);
  });
});
