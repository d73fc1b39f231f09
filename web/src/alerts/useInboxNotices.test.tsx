import { renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { MaintenanceNoticeRecord } from "./inboxNotices";
import { useInboxNotices, type InboxNoticesInput } from "./useInboxNotices";

const due: MaintenanceNoticeRecord = {
  id: "r1",
  name: "Oil change",
  status: "due",
  dueAt: "",
  acknowledgedAt: "",
  machineKey: "GW1_N1",
  nodeId: "N1",
};

afterEach(() => vi.useRealTimers());

describe("useInboxNotices", () => {
  it("keeps a notice's first-seen time while the reminders and names change", () => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
    const input: InboxNoticesInput = {
      maintenanceAlerts: [due],
      maintenanceLoading: true,
      machineName: () => "K-1 · N1",
    };
    const hook = renderHook((props: InboxNoticesInput) => useInboxNotices(props), {
      initialProps: input,
    });
    expect(hook.result.current).toMatchObject({ loading: true, error: null });
    vi.setSystemTime(2_000_000);
    hook.rerender({
      maintenanceAlerts: [{ ...due }, { ...due, id: "r2" }],
      maintenanceLoading: false,
      machineName: () => "K-1 renamed · N1",
    });
    expect(hook.result.current.loading).toBe(false);
    expect(hook.result.current.sources.map((s) => [s.id, s.atMs, s.body])).toEqual([
      ["maint-due-r2", 2_000_000, "K-1 renamed · N1"],
      ["maint-due-r1", 1_000_000, "K-1 renamed · N1"],
    ]);
  });
});
