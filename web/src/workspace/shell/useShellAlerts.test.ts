import { describe, expect, it, vi } from "vitest";
import { INCIDENT_FAILURE_TITLE, routeAlertDecisions } from "./useShellAlerts";

function route(decide = vi.fn((_id: string, _action: string) => Promise.resolve())) {
  const store = { setArchived: vi.fn(), snooze: vi.fn(), archiveAll: vi.fn() };
  const onFailure = vi.fn();
  return { store, decide, onFailure, actions: routeAlertDecisions(store, decide, onFailure) };
}

describe("routeAlertDecisions", () => {
  it.each([
    ["archiving an incident dismisses it", "sensor-incident:i1", true, ["i1", "dismiss"]],
    [
      "un-archiving an incident acknowledges it",
      "sensor-incident:i1",
      false,
      ["i1", "acknowledge"],
    ],
  ] as const)("%s", (_, key, on, sent) => {
    const { store, decide, actions } = route();
    actions.setArchived(key, on);
    expect(decide).toHaveBeenCalledWith(...sent);
    expect(store.setArchived).not.toHaveBeenCalled();
  });

  it("sends any other key to the store", () => {
    const { store, decide, actions } = route();
    actions.setArchived("unexplained-stop:GW1_N1", true);
    actions.snooze("sensor-incident:i1", 5);
    expect(store.setArchived).toHaveBeenCalledWith("unexplained-stop:GW1_N1", true);
    expect(store.snooze).toHaveBeenCalledWith("sensor-incident:i1", 5);
    expect(decide).not.toHaveBeenCalled();
  });

  it("dismisses incidents one by one and archives the rest in one store call", () => {
    const { store, decide, actions } = route();
    actions.archiveAll(["a", "sensor-incident:i1", "b", "sensor-incident:i2"]);
    expect(decide.mock.calls).toEqual([
      ["i1", "dismiss"],
      ["i2", "dismiss"],
    ]);
    expect(store.archiveAll).toHaveBeenCalledTimes(1);
    expect(store.archiveAll).toHaveBeenCalledWith(["a", "b"]);
    actions.archiveAll(["sensor-incident:i3"]);
    expect(store.archiveAll).toHaveBeenCalledTimes(1);
  });

  it("opens the failure dialog when the cloud refuses a decision", async () => {
    const refusal = new Error("That sensor incident is no longer open.");
    const { onFailure, actions } = route(vi.fn(() => Promise.reject(refusal)));
    actions.setArchived("sensor-incident:i1", true);
    await vi.waitFor(() => expect(onFailure).toHaveBeenCalledWith(INCIDENT_FAILURE_TITLE, refusal));
  });
});
