import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MINUTE_MS } from "../runtime/time";
import type { IncidentPage, SensorIncidentClient } from "./sensorIncidents";
import { INCIDENT_POLL_MS, useSensorIncidents } from "./useSensorIncidents";

const record = (id: string, factoryId = "F1") => ({
  schema_version: 1,
  operational_rule_version: 2,
  measurement_schema_version: 1,
  lifecycle: "open",
  incident_id: id,
  factory_id: factoryId,
  current_gateway_uid: "GW1",
  current_slave_uid: "N1",
  detected_at_ms: 1_000,
});

interface Pending {
  factoryId: string;
  answer: (page: IncidentPage) => void;
  fail: (error: Error) => void;
}

/** Every read waits until the test answers it. */
function heldClient() {
  const pending: Pending[] = [];
  const decide = vi.fn((_f: string, _id: string, _a: string) => Promise.resolve());
  const client: SensorIncidentClient = {
    listActive: (factoryId) =>
      new Promise((answer, fail) => pending.push({ factoryId, answer, fail })),
    decide,
  };
  return { client, pending, decide };
}

type Props = { factoryId: string; enabled: boolean };

function mount(
  client: SensorIncidentClient,
  initialProps: Props = { factoryId: "F1", enabled: true },
) {
  return renderHook((props: Props) => useSensorIncidents(props.factoryId, props.enabled, client), {
    initialProps,
  });
}

const flush = () => act(async () => {});
const page = (...ids: string[]): IncidentPage => ({
  incidents: ids.map((id) => record(id)),
  nextCursor: null,
});

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Date.UTC(2026, 11, 16, 6, 0));
});
afterEach(() => vi.useRealTimers());

describe("useSensorIncidents", () => {
  it("reads at once with loading shown, then every five minutes, one read at a time", async () => {
    const { client, pending } = heldClient();
    const hook = mount(client);
    expect(hook.result.current.loading).toBe(true);
    expect(pending).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(INCIDENT_POLL_MS));
    // The first read still flies: no second one starts.
    expect(pending).toHaveLength(1);
    await act(async () => pending[0].answer(page("a", "b")));
    expect(hook.result.current).toMatchObject({ loading: false, error: null });
    expect(hook.result.current.incidents.map((i) => i.id)).toEqual(["a", "b"]);
    expect(hook.result.current.sources.map((s) => s.id)).toEqual([
      "sensor-incident:a",
      "sensor-incident:b",
    ]);
    await act(async () => vi.advanceTimersByTime(INCIDENT_POLL_MS));
    expect(pending).toHaveLength(2);
  });

  it("keeps the last list and shows the message when a read fails", async () => {
    const { client, pending } = heldClient();
    const hook = mount(client);
    await act(async () => pending[0].answer(page("a")));
    await act(async () => vi.advanceTimersByTime(INCIDENT_POLL_MS));
    await act(async () => pending[1].fail(new Error("Server is busy")));
    expect(hook.result.current.error).toBe("Server is busy");
    expect(hook.result.current.incidents.map((i) => i.id)).toEqual(["a"]);
    await act(async () => vi.advanceTimersByTime(INCIDENT_POLL_MS));
    await act(async () => pending[2].fail(new Error(" ")));
    expect(hook.result.current.error).toBe("Could not read sensor incidents");
  });

  it("waits out the five minutes when enabled again two minutes after a read", async () => {
    const { client, pending } = heldClient();
    const hook = mount(client);
    await act(async () => pending[0].answer(page("a")));
    await act(async () => vi.advanceTimersByTime(2 * MINUTE_MS));
    hook.rerender({ factoryId: "F1", enabled: false });
    expect(hook.result.current.loading).toBe(false);
    hook.rerender({ factoryId: "F1", enabled: true });
    expect(hook.result.current.loading).toBe(false);
    expect(hook.result.current.incidents).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(3 * MINUTE_MS - 1));
    expect(pending).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(pending).toHaveLength(2);
  });

  it("polls nothing while disabled", async () => {
    const { client, pending } = heldClient();
    const hook = mount(client, { factoryId: "F1", enabled: false });
    await act(async () => vi.advanceTimersByTime(3 * INCIDENT_POLL_MS));
    expect(pending).toHaveLength(0);
    expect(hook.result.current.loading).toBe(false);
  });

  it("empties the list on a change of factory and drops the older factory's late answer", async () => {
    const { client, pending } = heldClient();
    const hook = mount(client);
    await act(async () => pending[0].answer(page("a")));
    await act(async () => vi.advanceTimersByTime(INCIDENT_POLL_MS));
    hook.rerender({ factoryId: "F2", enabled: true });
    expect(hook.result.current.incidents).toEqual([]);
    expect(pending.map((p) => p.factoryId)).toEqual(["F1", "F1", "F2"]);
    await act(async () => pending[1].answer(page("late")));
    expect(hook.result.current.incidents).toEqual([]);
    await act(async () => pending[2].answer({ incidents: [record("c", "F2")], nextCursor: null }));
    expect(hook.result.current.incidents.map((i) => i.id)).toEqual(["c"]);
  });

  it("applies a decision locally once the cloud took it, and passes a failure on", async () => {
    const { client, pending, decide } = heldClient();
    const hook = mount(client);
    await act(async () => pending[0].answer(page("a", "b")));
    await act(() => hook.result.current.action("a", "dismiss"));
    expect(decide).toHaveBeenCalledWith("F1", "a", "dismiss");
    expect(hook.result.current.incidents[0].userAction).toBe("dismiss");
    expect([...hook.result.current.dismissed]).toEqual(["sensor-incident:a"]);
    decide.mockRejectedValueOnce(new Error("That sensor incident is no longer open."));
    await act(async () => {
      await expect(hook.result.current.action("b", "acknowledge")).rejects.toThrow(
        "That sensor incident is no longer open.",
      );
    });
    expect(hook.result.current.incidents[1].userAction).toBeNull();
    await flush();
  });
});
