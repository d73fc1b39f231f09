import { describe, expect, it } from "vitest";
import type { UnassignedPanel } from "../fleet/registry/machineRegistry";
import { INITIAL_DISCOVERY_STATE, detectNewPanels, type DiscoveryState } from "./panelDiscovery";

const panel = (slave_uid: string, extra: Partial<UnassignedPanel> = {}): UnassignedPanel => ({
  slave_uid,
  gateway_uid: "GW1",
  since_ms: 1,
  ...extra,
});

/** The state after the first ready look at `queue`. */
const seededWith = (queue: UnassignedPanel[]): DiscoveryState =>
  detectNewPanels(INITIAL_DISCOVERY_STATE, { ready: true, queue }).next;

describe("detectNewPanels", () => {
  it("changes nothing while the registry is not ready", () => {
    const step = detectNewPanels(INITIAL_DISCOVERY_STATE, { ready: false, queue: [panel("N1")] });
    expect(step).toEqual({ next: INITIAL_DISCOVERY_STATE, event: null });
  });

  it("only learns the panels already waiting on the first ready look", () => {
    const step = detectNewPanels(INITIAL_DISCOVERY_STATE, {
      ready: true,
      queue: [panel("N1"), panel("N2")],
    });
    expect(step.event).toBeNull();
    expect(step.next).toEqual({ seeded: true, known: new Set(["N1", "N2"]) });
    expect(detectNewPanels(step.next, { ready: true, queue: [panel("N1")] }).next).toBe(step.next);
  });

  it("tells of three panels found at once in one notification, and never again", () => {
    const seeded = seededWith([panel("N1")]);
    const queue = [panel("N1"), panel("Z9"), panel(" B2 "), panel("A3")];
    const step = detectNewPanels(seeded, { ready: true, queue });
    expect(step.event).toEqual({
      kind: "discovery",
      id: "discovery:A3+B2+Z9",
      title: "3 machines waiting to be set up",
      body: "Open Vizedov Arozov to name them.",
    });
    expect(detectNewPanels(step.next, { ready: true, queue }).event).toBeNull();
  });

  it("words one new panel", () => {
    const step = detectNewPanels(seededWith([]), { ready: true, queue: [panel("N7")] });
    expect(step.event).toMatchObject({
      id: "discovery:N7",
      title: "Machine waiting to be set up",
      body: "Open Vizedov Arozov to name it.",
    });
  });

  it.each([
    ["without a node id", panel(" ")],
    ["replaced", panel("N8", { replaced_ms: 5 })],
    ["retired", panel("N8", { retired_ms: 5 })],
  ])("never tells of a panel %s", (_, waiting) => {
    expect(detectNewPanels(seededWith([]), { ready: true, queue: [waiting] }).event).toBeNull();
  });
});
