import { act, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell } from "../../testing/fakeShell";
import { DialogHost } from "../dialog/DialogHost";
import { relayNoticeToShell, useShellNotices } from "./noticeRelay";
import {
  coverFlags,
  FAILURE_FALLBACK,
  failureRequest,
  reportWindowCovered,
  type CoverInput,
} from "./shellCover";
import { useFloorReady, useTraySummary } from "./shellSignals";
import { useReportStarters } from "./shellReports";
import { DEFAULT_SHIFTS } from "../../production/shiftConfig";
import { REPORT_CATALOGUE } from "../../reports/reportCatalogue";
import { ReportWorkflow } from "../../reports/reportWorkflow";
import { useShellClocks } from "./useShellClocks";

const T0 = Date.UTC(2026, 11, 15, 10, 0, 0);

describe("shell clocks", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(T0);
  });
  afterEach(() => vi.useRealTimers());

  it("screen now ticks each second only while visible; floor now keeps a 15-second pace while hidden", () => {
    const known = { offsetMs: 0, known: true };
    const { result, rerender } = renderHook(({ visible }) => useShellClocks(visible, known), {
      initialProps: { visible: true },
    });
    act(() => vi.advanceTimersByTime(3000));
    expect(result.current.nowMs).toBe(T0 + 3000);
    expect(result.current.floorNowMs).toBe(T0 + 3000);

    rerender({ visible: false });
    act(() => vi.advanceTimersByTime(30_000));
    expect(result.current.nowMs).toBe(T0 + 3000);
    expect(result.current.floorNowMs).toBe(T0 + 30_000);

    // Shown again, screen now catches up at once.
    rerender({ visible: true });
    expect(result.current.nowMs).toBe(T0 + 33_000);
  });

  it.each([
    ["a known offset", { offsetMs: 5000, known: true }, 5000],
    ["an unknown offset", { offsetMs: 5000, known: false }, 0],
    ["an offset beyond the trust limit", { offsetMs: 3_600_000, known: true }, 0],
  ])("moves every time at once with %s", (_name, clock, expected) => {
    const { result, rerender } = renderHook(({ c }) => useShellClocks(false, c), {
      initialProps: { c: { offsetMs: 0, known: true } },
    });
    rerender({ c: clock });
    expect(result.current.nowMs).toBe(T0 + expected);
    expect(result.current.floorNowMs).toBe(T0 + expected);
    vi.advanceTimersByTime(700);
    expect(result.current.serverNow()).toBe(T0 + 700 + expected);
  });
});

describe("cover and busy flags", () => {
  const none: CoverInput = {
    locked: false,
    tourOpen: false,
    tvMode: false,
    tourCovers: false,
    connectingOverlay: false,
    reportPanelShown: false,
    historyWorkspaceShown: false,
    workspaceFormOpen: false,
    dialogShown: false,
    accountDialogOpen: false,
    updateDialogOpen: false,
    updateDialogLocked: false,
    registryPanelOpen: false,
    shiftPlanOpen: false,
    passkeyOfferOpen: false,
  };
  it.each<
    [
      keyof CoverInput,
      { covered: boolean; busyForTour: boolean; busyForSetup: boolean; shortcutsLocked: boolean },
    ]
  >([
    ["locked", { covered: true, busyForTour: true, busyForSetup: true, shortcutsLocked: true }],
    [
      "tourCovers",
      { covered: true, busyForTour: false, busyForSetup: true, shortcutsLocked: true },
    ],
    [
      "connectingOverlay",
      { covered: false, busyForTour: true, busyForSetup: true, shortcutsLocked: false },
    ],
    [
      "historyWorkspaceShown",
      { covered: true, busyForTour: true, busyForSetup: true, shortcutsLocked: false },
    ],
    [
      "workspaceFormOpen",
      { covered: false, busyForTour: false, busyForSetup: true, shortcutsLocked: false },
    ],
    [
      "registryPanelOpen",
      { covered: true, busyForTour: true, busyForSetup: false, shortcutsLocked: false },
    ],
    [
      "dialogShown",
      { covered: true, busyForTour: true, busyForSetup: true, shortcutsLocked: false },
    ],
    [
      "passkeyOfferOpen",
      { covered: true, busyForTour: true, busyForSetup: true, shortcutsLocked: true },
    ],
    [
      "updateDialogLocked",
      { covered: false, busyForTour: false, busyForSetup: true, shortcutsLocked: false },
    ],
  ])("%s", (key, expected) => {
    expect(coverFlags({ ...none, [key]: true })).toEqual(expected);
  });
  it("nothing open covers nothing", () => {
    expect(coverFlags(none)).toEqual({
      covered: false,
      busyForTour: false,
      busyForSetup: false,
      shortcutsLocked: false,
    });
    expect(reportWindowCovered(none)).toBe(false);
  });
  it.each<[keyof CoverInput, boolean]>([
    ["dialogShown", true],
    ["accountDialogOpen", true],
    ["updateDialogOpen", true],
    ["registryPanelOpen", true],
    ["shiftPlanOpen", true],
    ["historyWorkspaceShown", true],
    // Its own panel, and what the shell keeps it away from by other means.
    ["reportPanelShown", false],
    ["locked", false],
    ["tvMode", false],
    ["passkeyOfferOpen", false],
  ])("the report window is covered by %s: %s", (key, covered) => {
    expect(reportWindowCovered({ ...none, [key]: true })).toBe(covered);
  });
});

describe("failure dialog", () => {
  it.each([
    [new Error("The cloud refused."), "The cloud refused."],
    ["Plain sentence.", "Plain sentence."],
    [{ code: 7 }, FAILURE_FALLBACK],
    [new Error("  "), FAILURE_FALLBACK],
  ])("words %o", (error, message) => {
    expect(failureRequest("Could not sign out", error)).toMatchObject({
      kind: "confirm",
      title: "Could not sign out",
      message,
      confirmLabel: "OK",
    });
  });

  it("shows its one button", () => {
    render(
      <DialogHost
        request={failureRequest("Could not save", new Error("No room."))}
        onClose={() => {}}
        onToast={() => {}}
      />,
    );
    expect(screen.getByText("No room.")).toBeTruthy();
    const buttons = screen.getAllByRole("button").filter((b) => b.closest(".zuvo-dialog-actions"));
    expect(buttons.map((b) => b.textContent)).toEqual(["OK"]);
  });
});

describe("outward signals", () => {
  afterEach(() => removeFakeShell());

  it("reports the floor ready once, when settings and fleet have both loaded", () => {
    const ready = vi.fn();
    const { rerender } = renderHook(({ s, f }) => useFloorReady(s, f, ready), {
      initialProps: { s: true, f: true },
    });
    rerender({ s: false, f: true });
    expect(ready).not.toHaveBeenCalled();
    rerender({ s: false, f: false });
    rerender({ s: false, f: true });
    rerender({ s: false, f: false });
    expect(ready).toHaveBeenCalledTimes(1);
  });

  it("sends the tray text at mount and when it changes, only inside the desktop shell", async () => {
    const shell = installFakeShell({ set_fleet_summary: null });
    const { rerender } = renderHook(({ text, desktop }) => useTraySummary(text, desktop), {
      initialProps: { text: "All 4 machines running", desktop: true },
    });
    rerender({ text: "All 4 machines running", desktop: true });
    rerender({ text: "1 fault · 3 running", desktop: true });
    rerender({ text: "No machines yet", desktop: false });
    expect(shell.invoke.mock.calls).toEqual([
      ["set_fleet_summary", { summary: "All 4 machines running" }],
      ["set_fleet_summary", { summary: "1 fault · 3 running" }],
    ]);
  });

  it("a tray refusal never reaches the page", async () => {
    const shell = installFakeShell({});
    renderHook(() => useTraySummary("x", true));
    await act(async () => {});
    expect(shell.invoke).toHaveBeenCalledTimes(1);
  });

  it("relays a notice to the user's shell, keeping one for a shell not yet mounted", () => {
    const shown: string[] = [];
    relayNoticeToShell("u2", { title: "For someone else", body: "" });
    relayNoticeToShell("u1", { title: "Kept first", body: "" });
    relayNoticeToShell("u1", { title: "Password changed", body: "" });
    const { unmount } = renderHook(() => useShellNotices("u1", (n) => shown.push(n.title)));
    relayNoticeToShell("u1", { title: "Live", body: "" });
    unmount();
    relayNoticeToShell("u1", { title: "After", body: "" });
    expect(shown).toEqual(["Password changed", "Live"]);
    renderHook(() => useShellNotices("u1", (n) => shown.push(n.title)));
    expect(shown).toEqual(["Password changed", "Live", "After"]);
  });
});

describe("report starters", () => {
  const config = {
    shifts: [...DEFAULT_SHIFTS],
    timezone: "Asia/Kolkata",
    timezoneRequired: false,
    noShiftPeriods: [],
  };

  it("start the shell's workflow with the user's first gateway and keep their identity", () => {
    const workflow = new ReportWorkflow();
    const start = vi.spyOn(workflow, "start").mockReturnValue(true);
    const gateways = ["G1", "G2"];
    const serverNow = () => T0;
    const { result, rerender } = renderHook(() =>
      useReportStarters(workflow, "F1", gateways, config, serverNow),
    );
    const first = result.current;
    rerender();
    expect(result.current).toBe(first);
    const live = REPORT_CATALOGUE.find((entry) => entry.mode === "live")!;
    result.current.onGenerateReport(live, {
      date: "2026-12-15",
      shiftIndex: 0,
      dateA: "2026-12-15",
      shiftIndexA: 0,
      dateB: "2026-12-15",
      shiftIndexB: 0,
      machineKeys: [],
      includeXlsx: false,
      includePdf: true,
      windowKind: "shift",
    });
    expect(start).toHaveBeenCalledExactlyOnceWith(
      expect.objectContaining({ name: "Live Report", gatewayUid: "G1", factoryId: "F1" }),
    );
  });
});
