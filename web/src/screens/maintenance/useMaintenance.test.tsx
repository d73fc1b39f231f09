import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeMaintenanceClient, reminder } from "./maintenanceFixtures";
import { MAINTENANCE_REFRESH_MS } from "./maintenanceRecords";
import { useMaintenance, type FocusedMachine } from "./useMaintenance";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

interface Props {
  factoryId: string | null;
  focused: FocusedMachine | null;
  active: boolean;
  wanted: boolean;
}

function mount(client: ReturnType<typeof fakeMaintenanceClient>["client"], first: Props) {
  return renderHook(
    (props: Props) =>
      useMaintenance(props.factoryId, props.focused, props.active, props.wanted, client),
    { initialProps: first },
  );
}

const N1 = { gatewayUid: " GW1 ", nodeId: "N1" };
const N2 = { gatewayUid: "GW1", nodeId: "N2" };

describe("the reminder list", () => {
  it("groups by machine, counts the due ones and keeps the list when a refresh fails", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const fake = fakeMaintenanceClient();
    fake.store.alerts = [
      reminder({ id: "a", status: "due" }),
      reminder({ id: "b" }),
      reminder({ id: "c", machineKey: "GW1_N2", status: "due" }),
    ];
    const { result } = mount(fake.client, {
      factoryId: "f1",
      focused: null,
      active: true,
      wanted: false,
    });
    expect(result.current.loading).toBe(true);
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.dueCount).toBe(2);
    expect(result.current.byMachine.get("GW1_N1")?.map((alert) => alert.id)).toEqual(["a", "b"]);

    fake.store.failReads = true;
    await act(async () => vi.advanceTimersByTimeAsync(MAINTENANCE_REFRESH_MS));
    expect(fake.client.listAlerts).toHaveBeenCalledTimes(2);
    expect(result.current.error).toBe("offline");
    expect(result.current.alerts).toHaveLength(3);
    fake.store.failReads = false;
    act(() => result.current.reload());
    await waitFor(() => expect(result.current.error).toBeNull());
  });

  it("empties the list at once for another factory and drops the old factory's late answer", async () => {
    const fake = fakeMaintenanceClient();
    fake.store.alerts = [reminder({ id: "a" })];
    const { result, rerender } = mount(fake.client, {
      factoryId: "f1",
      focused: null,
      active: true,
      wanted: false,
    });
    await waitFor(() => expect(result.current.alerts).toHaveLength(1));
    let answer: (alerts: never[]) => void = () => undefined;
    vi.mocked(fake.client.listAlerts).mockImplementationOnce(
      () => new Promise((resolve) => (answer = resolve)),
    );
    rerender({ factoryId: "f2", focused: null, active: true, wanted: false });
    expect(result.current).toMatchObject({ loading: true, alerts: [] });
    rerender({ factoryId: "f3", focused: null, active: true, wanted: false });
    await waitFor(() => expect(result.current.alerts).toHaveLength(1));
    await act(async () => answer([]));
    expect(result.current.alerts).toHaveLength(1);
  });

  it("does not tick while the window is hidden", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const fake = fakeMaintenanceClient();
    mount(fake.client, { factoryId: "f1", focused: N1, active: false, wanted: true });
    await act(async () => vi.advanceTimersByTimeAsync(3 * MAINTENANCE_REFRESH_MS));
    expect(fake.client.listAlerts).toHaveBeenCalledTimes(1);
    expect(fake.client.getLog).not.toHaveBeenCalled();
  });
});

describe("the focused machine's details", () => {
  it("reads only while wanted and never shows another machine's", async () => {
    const fake = fakeMaintenanceClient();
    fake.store.logs.set("GW1_N1", {
      columns: [{ id: "c", label: "Job" }],
      rows: [],
      updatedAt: "s1",
    });
    fake.store.parts.set("GW1_N1", [{ id: "p", title: "Belt", columns: [], values: {} }]);
    const props = { factoryId: "f1", focused: N1, active: true, wanted: false };
    const { result, rerender } = mount(fake.client, props);
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(fake.client.getLog).not.toHaveBeenCalled();
    expect(result.current.detailsLoading).toBe(true);

    rerender({ ...props, wanted: true });
    await waitFor(() => expect(result.current.detailsLoading).toBe(false));
    expect(fake.client.getLog).toHaveBeenCalledWith("f1", "GW1_N1");
    expect(result.current.accessories.map((part) => part.title)).toEqual(["Belt"]);
    expect(result.current.log?.updatedAt).toBe("s1");

    let answer: () => void = () => undefined;
    vi.mocked(fake.client.getLog).mockImplementationOnce(
      () => new Promise((resolve) => (answer = () => resolve(null))),
    );
    rerender({ ...props, wanted: true, focused: N2 });
    expect(result.current).toMatchObject({ detailsLoading: true, accessories: [], log: null });
    rerender({ ...props, wanted: true, focused: N1 });
    await waitFor(() => expect(result.current.detailsLoading).toBe(false));
    await act(async () => answer());
    expect(result.current.log?.updatedAt).toBe("s1");
  });

  it("a failed re-read keeps the details and marks them stale; a first failure is an error", async () => {
    const fake = fakeMaintenanceClient();
    fake.store.logs.set("GW1_N1", { columns: [], rows: [], updatedAt: "s1" });
    const { result, rerender } = mount(fake.client, {
      factoryId: "f1",
      focused: N1,
      active: true,
      wanted: true,
    });
    await waitFor(() => expect(result.current.log?.updatedAt).toBe("s1"));
    fake.store.failReads = true;
    act(() => result.current.reload());
    await waitFor(() => expect(result.current.detailsStale).toBe(true));
    expect(result.current).toMatchObject({ detailsError: "offline", detailsLoading: false });
    expect(result.current.log?.updatedAt).toBe("s1");

    rerender({ factoryId: "f1", focused: N2, active: true, wanted: true });
    await waitFor(() => expect(result.current.detailsError).toBe("offline"));
    expect(result.current).toMatchObject({ detailsStale: false, detailsLoading: false, log: null });
  });
});
