import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import type { NotificationItem } from "./notificationDecisions";
import { ledgerKey, loadLedger } from "./notificationLedger";
import { popUpPrefs } from "./notifyFixtures";
import type { NotifyPrefs } from "./notifyPrefs";
import { TEST_NOTIFICATION, useDesktopNotifier } from "./useDesktopNotifier";

const NOON = new Date(2026, 1, 5, 12, 0).getTime();
const flush = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

const item = (id: string, kind = "fault"): NotificationItem => ({
  kind,
  id,
  title: `Title ${id}`,
  body: `Body ${id}`,
});
const incident = (n: number) => item(`sensor-incident:${n}`);

interface Props {
  prefs: NotifyPrefs;
  hidden: boolean;
  nowMs: number;
  factoryId: string;
  enabled: boolean;
}

function shellWith(granted: { value: boolean }, notify: () => unknown = () => null) {
  return installFakeShell({
    "plugin:notification|is_permission_granted": () => granted.value,
    "plugin:notification|request_permission": () => (granted.value ? "granted" : "denied"),
    "plugin:notification|notify": notify,
  });
}

async function mount(overrides: Partial<Props> = {}) {
  const initialProps: Props = {
    prefs: popUpPrefs(),
    hidden: true,
    nowMs: NOON,
    factoryId: "F1",
    enabled: true,
    ...overrides,
  };
  const view = renderHook(
    (props: Props) =>
      useDesktopNotifier(props.prefs, props.hidden, props.nowMs, props.factoryId, props.enabled),
    { initialProps },
  );
  await flush();
  return view;
}

let shell: ReturnType<typeof installFakeShell>;
const granted = { value: true };
const shownTitles = () =>
  shell.invoke.mock.calls
    .filter(([command]) => command === "plugin:notification|notify")
    .map(([, args]) => (args as { title: string }).title);

beforeEach(() => {
  localStorage.clear();
  granted.value = true;
  shell = shellWith(granted);
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOON);
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("useDesktopNotifier", () => {
  it("pops up three of five with one summary; a sixth 20 s later waits for the next summary", async () => {
    const { result } = await mount();
    expect(result.current).toMatchObject({ supported: true, permission: true });
    act(() => result.current.announce(["a", "b", "c", "d", "e"].map((id) => item(id))));
    await flush();
    expect(shownTitles()).toEqual(["Title a", "Title b", "Title c", "More alerts on the floor"]);
    vi.setSystemTime(NOON + 20_000);
    act(() => result.current.announce([item("f")]));
    vi.setSystemTime(NOON + 60_000);
    act(() => result.current.announce([item("g"), item("a")]));
    await flush();
    expect(shownTitles().slice(4)).toEqual(["Title g", "More alerts on the floor"]);
    expect(shell.invoke).toHaveBeenLastCalledWith("plugin:notification|notify", {
      title: "More alerts on the floor",
      body: "1 more alert in the last minute — open Vizedov Arozov to see them all.",
    });
  });

  it("records an alert held back while the window is in sight, and never shows it later", async () => {
    const prefs = popUpPrefs((p) => (p.onlyWhenHidden = true));
    const { result, rerender } = await mount({ prefs, hidden: false });
    act(() => result.current.announce([item("a")]));
    rerender({ prefs, hidden: true, nowMs: NOON, factoryId: "F1", enabled: true });
    act(() => result.current.announce([item("a"), item("b")]));
    await flush();
    expect(shownTitles()).toEqual(["Title b"]);
    expect(loadLedger("F1").seen).toEqual(["a", "b"]);
  });

  it("lets only critical kinds through quiet hours at 23:30", async () => {
    const prefs = popUpPrefs((p) => {
      p.quiet = { on: true, from: "22:00", to: "06:00", allowCritical: true };
    });
    const late = new Date(2026, 1, 5, 23, 30).getTime();
    const { result } = await mount({ prefs, nowMs: late });
    act(() => result.current.announce([item("fault-1", "fault"), item("roll-1", "roll")]));
    await flush();
    expect(shownTitles()).toEqual(["Title fault-1"]);
  });

  it("shows an open incident once, and once notifications become available", async () => {
    granted.value = false;
    const { result } = await mount();
    expect(result.current.permission).toBe(false);
    act(() => result.current.announce([incident(1)]));
    await flush();
    expect(shownTitles()).toEqual([]);
    expect(loadLedger("F1").activeIncidentReceipts).toEqual([]);
    granted.value = true;
    await act(() => result.current.requestPermission());
    act(() => {
      result.current.announce([incident(1)]);
      result.current.announce([incident(1)]);
    });
    await flush();
    act(() => result.current.announce([incident(1)]));
    await flush();
    expect(shownTitles()).toEqual(["Title sensor-incident:1"]);
    expect(loadLedger("F1")).toMatchObject({
      activeIncidentReceipts: ["sensor-incident:1"],
      activeIncidentSubmitting: [],
    });
  });

  it("never offers an uncertain incident again, and offers one refused before sending", async () => {
    removeFakeShell();
    let failSends = true;
    shell = shellWith(granted, () => {
      if (failSends) throw "The notification could not be shown: no server.";
      return null;
    });
    const { result } = await mount();
    act(() => result.current.announce([incident(1)]));
    await flush();
    failSends = false;
    act(() => result.current.announce([incident(1)]));
    await flush();
    expect(shownTitles()).toEqual(["Title sensor-incident:1"]);
    expect(loadLedger("F1").activeIncidentSubmitting).toEqual(["sensor-incident:1"]);

    // Refused at the send itself: nothing reached the system, so it comes back.
    granted.value = false;
    act(() => result.current.announce([incident(2)]));
    await flush();
    expect(loadLedger("F1").activeIncidentSubmitting).toEqual(["sensor-incident:1"]);
    granted.value = true;
    act(() => result.current.announce([incident(2)]));
    await flush();
    expect(shownTitles()).toEqual(["Title sensor-incident:1", "Title sensor-incident:2"]);
  });

  it("cancels an incident send when the ledger cannot be stored first", async () => {
    const { result } = await mount();
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    act(() => result.current.announce([incident(3), item("plain")]));
    await flush();
    expect(shownTitles()).toEqual(["Title plain"]);
  });

  it("marks ids seen without showing them, per factory", async () => {
    const { result, rerender } = await mount();
    act(() => result.current.markSeen([item("a"), incident(4)]));
    act(() => result.current.announce([item("a"), incident(4)]));
    await flush();
    expect(shownTitles()).toEqual([]);
    rerender({ prefs: popUpPrefs(), hidden: true, nowMs: NOON, factoryId: "F2", enabled: true });
    await flush();
    act(() => result.current.announce([item("a")]));
    await flush();
    expect(shownTitles()).toEqual(["Title a"]);
  });

  it("sends the test notification directly and tells whether it was accepted", async () => {
    const { result } = await mount();
    await expect(act(() => result.current.sendTest())).resolves.toBe(true);
    expect(shell.invoke).toHaveBeenLastCalledWith("plugin:notification|is_permission_granted", {});
    expect(shownTitles()).toEqual([TEST_NOTIFICATION.title]);
  });

  it("does nothing in a browser", async () => {
    removeFakeShell();
    const { result } = await mount({ enabled: false });
    expect(result.current).toMatchObject({ supported: false, permission: null });
    act(() => {
      result.current.announce([item("a")]);
      result.current.markSeen([item("b")]);
    });
    await expect(act(() => result.current.sendTest())).resolves.toBe(false);
    expect(localStorage.getItem(ledgerKey("F1"))).toBeNull();
  });
});
