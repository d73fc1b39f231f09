import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const edge = vi.hoisted(() => ({ close: vi.fn(async () => {}), stopWatching: vi.fn() }));
vi.mock("./closeStaffVisit", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./closeStaffVisit")>()),
  closeStaffVisit: edge.close,
  watchStaffVisitClose: () => edge.stopWatching,
}));

import { AccountApiError } from "../accountApi";
import { OWNER_PROFILE } from "../../testing/accountFixtures";
import type { UserProfile } from "../userProfile";
import { HOUR_MS } from "../../runtime/time";
import { StaffVisitBanner } from "./StaffVisitBanner";
import type { FactoryStatus } from "./StaffPanel";

const NOW = Date.UTC(2026, 11, 16, 12, 0);
const STATUS: FactoryStatus = { handoverState: "handed_over", codeActiveUntil: null, gateways: [] };
const visitor = (visitId: string): UserProfile => ({
  ...OWNER_PROFILE,
  factoryName: "North Mill",
  staffSession: { staffUid: "s1", staffEmail: "s@zuvo.example", visitId, sinceMs: 0 },
});

function mount(sinceMs: number, load = async () => STATUS, visitId = "v1") {
  return render(<StaffVisitBanner user={visitor(visitId)} sinceMs={sinceMs} loadStatus={load} />);
}

beforeEach(() => vi.useFakeTimers({ now: NOW }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  edge.close.mockClear();
});

describe("the staff visit banner", () => {
  it("closes a visit that started 12 hours and 1 minute ago within a minute", async () => {
    mount(NOW - 12 * HOUR_MS + 59_000);
    await act(async () => {});
    expect(edge.close).not.toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(60_000));
    expect(edge.close).toHaveBeenCalledWith("close");
  });

  it("keeps a visit without a claimed start, writing when it was first seen", async () => {
    const first = mount(0, undefined, "v-unclaimed");
    const since = screen.getByText(/^since /).textContent;
    await act(async () => void vi.advanceTimersByTime(13 * HOUR_MS));
    expect(edge.close).not.toHaveBeenCalled();
    first.unmount();
    mount(0, undefined, "v-unclaimed");
    // The same visit keeps its first time, not the time of the new mount.
    expect(screen.getByText(/^since /).textContent).toBe(since);
  });

  it.each([
    ["a 401", new AccountApiError("x", "unauthenticated", 401, {}), true],
    ["signed out", new AccountApiError("x", "signed_out", 401, {}), true],
    ["a lost answer", new AccountApiError("x", "network", 0, {}), false],
  ])("after %s at mount closes the dead visit: %s", async (_name, error, closes) => {
    mount(NOW - HOUR_MS, () => Promise.reject(error));
    await act(async () => {});
    expect(edge.close).toHaveBeenCalledTimes(closes ? 1 : 0);
  });

  it("marks the document while mounted and stops the beacon when gone", () => {
    const view = mount(NOW);
    expect(document.documentElement.getAttribute("data-zuvo-staff-visit")).toBe("true");
    expect(screen.getByText("Zuvo staff — working as North Mill")).toBeTruthy();
    view.unmount();
    expect(document.documentElement.hasAttribute("data-zuvo-staff-visit")).toBe(false);
    expect(edge.stopWatching).toHaveBeenCalled();
  });
});
