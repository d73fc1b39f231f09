import { cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NOW, liveMachine } from "../fleet/fixtures";
import type { LiveMachine } from "../fleet/liveMachine";
import { fleetEventLogKey } from "./fleetEventLog";
import type { DetectedFleetEvent, FleetEvent } from "./fleetEvents";
import { useFleetEventDetector } from "./useFleetEventDetector";

const STEP = 15_000;
const FLOOR = Array.from({ length: 20 }, (_, index) => `M${index + 1}`);
const upAt = (at: number) => FLOOR.map((nodeId) => liveMachine({ nodeId, lastUpdate: at }));
const name = (machine: LiveMachine) => machine.nodeId;

interface Props {
  machines: LiveMachine[];
  nowMs: number;
  scope?: string;
}

function mount(onEvent: (event: DetectedFleetEvent) => void, first: Props, onLogged = vi.fn()) {
  const view = renderHook(
    (props: Props) =>
      useFleetEventDetector(props.machines, name, onEvent, props.nowMs, undefined, {
        scope: props.scope,
        onLogged,
      }),
    { initialProps: first },
  );
  return { ...view, onLogged };
}

const storedLog = (scope: string): FleetEvent[] =>
  JSON.parse(localStorage.getItem(fleetEventLogKey(scope)) ?? "[]");

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("useFleetEventDetector", () => {
  it("seeds silently, shows three of a whole gateway's drop and logs all twenty", () => {
    const onEvent = vi.fn();
    const { result, rerender, onLogged } = mount(onEvent, {
      machines: upAt(NOW),
      nowMs: NOW,
      scope: "F1",
    });
    expect(onEvent).not.toHaveBeenCalled();
    const later = NOW + 20 * STEP;
    rerender({ machines: upAt(NOW), nowMs: later, scope: "F1" });
    expect(onEvent).toHaveBeenCalledTimes(3);
    expect(onEvent.mock.calls.map(([event]) => event.title)).toEqual(["M1", "M2", "M3"]);
    expect(result.current).toHaveLength(20);
    expect(result.current[0]).toMatchObject({ title: "M20", atMs: later, event: "offline" });
    expect(result.current[0].id).toBe(`fleet-${later}-20`);
    expect(storedLog("F1")).toHaveLength(20);
    expect(onLogged).toHaveBeenCalledTimes(1);
    expect(onLogged.mock.calls[0][0]).toHaveLength(20);
  });

  it("reads the log back after a reload without raising the events again", () => {
    const first = mount(vi.fn(), { machines: upAt(NOW), nowMs: NOW, scope: "F1" });
    first.rerender({
      machines: [liveMachine({ nodeId: "M1", lastUpdate: NOW, faults: 1 })],
      nowMs: NOW + STEP,
      scope: "F1",
    });
    first.unmount();
    const onEvent = vi.fn();
    const again = mount(onEvent, {
      machines: [liveMachine({ nodeId: "M1", lastUpdate: NOW + 2 * STEP, faults: 1 })],
      nowMs: NOW + 2 * STEP,
      scope: "F1",
    });
    expect(onEvent).not.toHaveBeenCalled();
    expect(again.result.current.map((event) => event.body)).toEqual(["Top IRO — machine stopped"]);
  });

  it("writes nothing on a look without events, and keeps no log without a scope", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    const { rerender, result } = mount(vi.fn(), { machines: upAt(NOW), nowMs: NOW });
    rerender({ machines: upAt(NOW + STEP), nowMs: NOW + STEP });
    rerender({ machines: upAt(NOW + 2 * STEP), nowMs: NOW + 2 * STEP, scope: "F1" });
    expect(setItem).not.toHaveBeenCalled();
    rerender({ machines: upAt(NOW), nowMs: NOW + 20 * STEP });
    expect(result.current).toEqual([]);
    expect(setItem).not.toHaveBeenCalled();
  });

  it("loads the log of the new factory when the scope changes", () => {
    localStorage.setItem(
      fleetEventLogKey("F2"),
      JSON.stringify([
        {
          id: "fleet-1-1",
          kind: "roll",
          event: "roll",
          title: "M1",
          body: "Roll completed — total 4",
          gatewayUid: "GW1",
          nodeId: "M1",
          atMs: NOW - STEP,
        },
      ]),
    );
    const { rerender, result } = mount(vi.fn(), { machines: upAt(NOW), nowMs: NOW, scope: "F1" });
    expect(result.current).toEqual([]);
    rerender({ machines: upAt(NOW), nowMs: NOW, scope: "F2" });
    expect(result.current.map((event) => event.id)).toEqual(["fleet-1-1"]);
  });
});
