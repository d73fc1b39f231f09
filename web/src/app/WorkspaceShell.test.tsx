import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeSources, GTS, record, running } from "../fleet/liveFixtures";
import { fakeHistoryClient, minuteRows } from "../history/fleetShiftFixtures";
import type { FactorySettingsSources } from "../production/factorySettingsSources";
import type { DocumentDelivery, CollectionDelivery } from "../runtime/documents";
import { TEST_USER } from "../testing/workspaceInputs";
import type { ShellSources } from "../workspace/shell/shellSources";
import type {
  DayStoriesLayerProps,
  OverlayScreenProps,
  TvWallProps,
  OverlayScreens,
} from "../workspace/shell/workspaceScreens";
import { WorkspaceShell } from "./WorkspaceShell";
import { SCREENS } from "./screens";
import { WorkspaceShell as ShellOfPages } from "../workspace/shell/WorkspaceShell";
import type { AnyWorkspacePage } from "../workspace/viewModel/pages";
import type { WorkspaceInputs } from "../workspace/viewModel/types";
import { AGENTS, installFakeShell, removeFakeShell, setUserAgent } from "../testing/fakeShell";
import type { ReportDocument } from "../reports/reportTypes";
import type { AccountBootstrapState } from "../account/accountBootstrap";
import { DESKTOP_NOTIFY_KEY } from "../alerts/useLocalAppSettings";
import { TEST_NOTIFICATION } from "../alerts/useDesktopNotifier";
import { SENSOR_WARNING_TEXT } from "../screens/floor/machineCardFigures";
import { clearRecentSignIn, markRecentSignIn } from "../account/passkeys/recentSignIn";

const account = vi.hoisted(() => ({
  accountSecurity: vi.fn(),
  callFactoryEndpoint: vi.fn(async () => ({ ok: true })),
}));
vi.mock("../account/factoryAdmin", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../account/factoryAdmin")>()),
  callFactoryEndpoint: account.callFactoryEndpoint,
}));
vi.mock("../account/accountApi", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../account/accountApi")>()),
  accountSecurity: account.accountSecurity,
}));

const unlock = vi.hoisted(() => ({ verify: vi.fn(async (_password: string) => {}) }));
vi.mock("../account/lock/verifyUnlockPassword", () => ({ verifyUnlockPassword: unlock.verify }));

/** Settings that answer at once, a live fleet driven by hand, an empty registry, a minute history of N1. */
function harness() {
  const live = fakeSources();
  const history = fakeHistoryClient({
    gateways: {
      GW1: (call) => new Map([["N1", minuteRows(call.startMs, call.endMs, { rpm: 24 })]]),
    },
  });
  let signIn: (uid: string | null) => void = () => {};
  const settings: FactorySettingsSources = {
    listenDocument: (path: string, next: (d: DocumentDelivery) => void) => {
      queueMicrotask(() =>
        next({
          data: path.endsWith("current") ? null : { factory_name: "Test Mill" },
          exists: !path.endsWith("current"),
          fromCache: false,
        }),
      );
      return () => {};
    },
    listenCollection: (_path: string, next: (d: CollectionDelivery) => void) => {
      queueMicrotask(() => next({ docs: [], fromCache: false }));
      return () => {};
    },
    fetchShiftConfig: async () => null,
    listWorkers: async () => [],
  };
  const sources: ShellSources = {
    settings,
    liveFleet: {
      open: () => live,
      watchUser: (report) => {
        signIn = report;
        return () => {};
      },
    },
    registry: {
      call: async () => ({ ok: true, machines: [], has_more: false }),
      watchState: () => () => {},
    },
    serverOffset: (report) => {
      report(0);
      return () => {};
    },
    ingestRevisions: async () => ({ live: 0, record: 0 }),
    shiftHistory: history.client,
    rollups: { read: async () => [] },
    stopCounts: {
      readers: { readRange: async () => [], readKept: async () => [] },
      random: () => 0.5,
      now: () => Date.now(),
    },
    notifications: {
      listen: (_path, next) => (next({ data: null, exists: false, fromCache: false }), () => {}),
      write: async () => {},
    },
  };
  return { live, sources, history, signIn: (uid: string) => act(() => signIn(uid)) };
}

/** The shell of the test user on gateway GW1, signed in and settled. */
async function signedInOnGW1() {
  const rig = harness();
  render(
    <WorkspaceShell
      user={{ ...TEST_USER, gateways: ["GW1"] }}
      onSignOut={() => {}}
      sources={rig.sources}
    />,
  );
  rig.signIn(TEST_USER.uid);
  await act(async () => {});
  return rig;
}

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  vi.setSystemTime(GTS + 3000);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
});

describe("WorkspaceShell", () => {
  it("reports the floor ready once and draws the machines the feed brings", async () => {
    const { live, sources, signIn } = harness();
    const ready = vi.fn();
    const user = { ...TEST_USER, gateways: ["GW1"] };
    render(
      <WorkspaceShell user={user} onSignOut={() => {}} onFloorReady={ready} sources={sources} />,
    );
    signIn(user.uid);
    await act(async () => {});
    expect(ready).not.toHaveBeenCalled();
    act(() => {
      live
        .current("GW1", "record")!
        .deliver(record(0, { N1: running, N2: { ...running, state: 0, rpm: 0 } }), false);
    });
    await act(async () => {});
    expect(ready).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId("workspace-shell")).toBeTruthy();
    // Two machines: the Live screen shows their cards.
    await vi.waitFor(() => expect(document.querySelectorAll(".zuvo-machine-card")).toHaveLength(2));
    act(() => {
      live.current("GW1", "record")!.deliver(record(1, { N1: running }), false);
    });
    await act(async () => vi.advanceTimersByTime(1000));
    expect(ready).toHaveBeenCalledTimes(1);
  });

  it("opens About from the rail's version chip", async () => {
    const { sources, signIn } = harness();
    render(<WorkspaceShell user={TEST_USER} onSignOut={() => {}} sources={sources} />);
    signIn(TEST_USER.uid);
    await act(async () => {});
    fireEvent.click(document.querySelector(".zuvo-rail-version")!);
    await vi.waitFor(() => expect(screen.getByText("Zuvo Vizedov Arozov 1.0.6")).toBeTruthy());
    expect(screen.getByText(/^Build unknown · Factory /)).toBeTruthy();
    expect(screen.getByText("Esc — close whatever is on top")).toBeTruthy();
  });

  it("in the desktop app locks on Ctrl+L, the workspace out of reach until the password opens it", async () => {
    installFakeShell();
    try {
      const { sources, signIn } = harness();
      render(<WorkspaceShell user={TEST_USER} onSignOut={() => {}} sources={sources} />);
      signIn(TEST_USER.uid);
      await act(async () => {});
      const frame = () => screen.getByTestId("workspace-shell").closest(".zuvo-fit")!;
      fireEvent.keyDown(window, { key: "l", ctrlKey: true });
      expect(screen.getByTestId("lock-screen")).toBeTruthy();
      expect(frame().hasAttribute("inert")).toBe(true);
      // The workspace's own shortcuts are off behind the lock.
      fireEvent.keyDown(window, { key: "F9" });
      expect(screen.queryByRole("button", { name: /Leave TV mode/ })).toBeNull();

      fireEvent.change(screen.getByLabelText("PASSWORD"), { target: { value: "pw" } });
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Unlock" })));
      expect(unlock.verify).toHaveBeenCalledWith("pw");
      await act(async () => vi.advanceTimersByTime(800));
      expect(screen.queryByTestId("lock-screen")).toBeNull();
      expect(frame().hasAttribute("inert")).toBe(false);
    } finally {
      removeFakeShell();
    }
  });

  it("in the desktop app offers an update from the menu's check and tells the tray", async () => {
    let feed: unknown = null;
    const shell = installFakeShell({
      "plugin:updater|check": () => feed,
      set_update_available: null,
      "plugin:resources|close": null,
    });
    try {
      const { sources, signIn } = harness();
      render(<WorkspaceShell user={TEST_USER} onSignOut={() => {}} sources={sources} />);
      signIn(TEST_USER.uid);
      await act(async () => {});
      await act(async () => shell.emit("zuvo://menu", "check-updates"));
      await vi.waitFor(() => expect(screen.getByText("You are up to date")).toBeTruthy());
      feed = { rid: 4, version: "1.0.7", body: "Faster charts.", rawJson: {} };
      await act(async () => shell.emit("zuvo://menu", "check-updates"));
      const dialog = await screen.findByRole("dialog", {
        name: "Zuvo Vizedov Arozov 1.0.7 update",
      });
      expect(dialog.textContent).toContain("Faster charts.");
      expect(shell.invoke).toHaveBeenCalledWith("set_update_available", { version: "1.0.7" });
      fireEvent.click(screen.getByRole("button", { name: "Remind me in 5 minutes" }));
      expect(screen.queryByRole("dialog", { name: /update$/ })).toBeNull();
      await act(async () => shell.emit("zuvo://menu", "update"));
      expect(screen.getByRole("dialog", { name: /1\.0\.7 update$/ })).toBeTruthy();
    } finally {
      removeFakeShell();
    }
  });

  it("in a browser draws no update pill or dialog and never asks for one", async () => {
    const { sources, signIn } = harness();
    render(<WorkspaceShell user={TEST_USER} onSignOut={() => {}} sources={sources} />);
    signIn(TEST_USER.uid);
    await act(async () => vi.advanceTimersByTime(1000));
    expect(document.querySelector(".zuvo-up-pill, .zuvo-up-scrim")).toBeNull();
  });

  it("locks by itself after the idle minutes, never in TV mode, and keeps an open dialog", async () => {
    localStorage.setItem("zuvo.app.idleLockMinutes.v1", "5");
    const { sources, signIn } = harness();
    render(<WorkspaceShell user={TEST_USER} onSignOut={() => {}} sources={sources} />);
    signIn(TEST_USER.uid);
    await act(async () => {});
    fireEvent.keyDown(window, { key: "F9" });
    // The wall's module loads on first use.
    await vi.waitFor(() => expect(screen.getByTestId("tv-wall")).toBeTruthy());
    await act(async () => vi.advanceTimersByTime(10 * 60_000));
    expect(screen.queryByTestId("lock-screen")).toBeNull();
    fireEvent.keyDown(window, { key: "F9" });

    const about = () => screen.queryByText("Zuvo Vizedov Arozov 1.0.6");
    fireEvent.click(document.querySelector(".zuvo-rail-version")!);
    await vi.waitFor(() => expect(about()).toBeTruthy());
    await act(async () => vi.advanceTimersByTime(5 * 60_000 + 15_000));
    expect(screen.getByTestId("lock-screen")).toBeTruthy();
    expect(screen.getByText("Locked just now")).toBeTruthy();
    expect(about()).toBeNull();
    // In a browser the lock is the one cover that takes the workspace out of reach.
    expect(screen.getByTestId("workspace-shell").hasAttribute("inert")).toBe(true);

    fireEvent.change(screen.getByLabelText("PASSWORD"), { target: { value: "pw" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Unlock" })));
    await act(async () => vi.advanceTimersByTime(800));
    expect(about()).toBeTruthy();
  });

  it("never locks by itself during a staff visit, which has no password of its own to ask", async () => {
    localStorage.setItem("zuvo.app.idleLockMinutes.v1", "5");
    const { sources, signIn } = harness();
    const visit = { staffUid: "s1", staffEmail: "help@zuvo.example", visitId: "v1", sinceMs: 0 };
    render(
      <WorkspaceShell
        user={{ ...TEST_USER, staffSession: visit }}
        onSignOut={() => {}}
        sources={sources}
      />,
    );
    signIn(TEST_USER.uid);
    await act(async () => {});
    await act(async () => vi.advanceTimersByTime(5 * 60_000 + 15_000));
    expect(screen.queryByTestId("lock-screen")).toBeNull();
  });

  it("signs out from the lock, or says it could not", async () => {
    localStorage.setItem("zuvo.app.idleLockMinutes.v1", "5");
    const onSignOut = vi.fn().mockRejectedValueOnce(new Error("The cloud did not answer."));
    const { sources, signIn } = harness();
    render(<WorkspaceShell user={TEST_USER} onSignOut={onSignOut} sources={sources} />);
    signIn(TEST_USER.uid);
    await act(async () => {});
    await act(async () => vi.advanceTimersByTime(5 * 60_000 + 15_000));
    await act(async () =>
      fireEvent.click(screen.getByRole("button", { name: "Sign out instead" })),
    );
    expect(onSignOut).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId("lock-screen")).toBeNull();
    await vi.waitFor(() =>
      expect(screen.getByRole("dialog", { name: "Could not sign out" })).toBeTruthy(),
    );
  });

  it("opens the shift plan from Settings and toasts the save", async () => {
    const { sources, signIn } = harness();
    render(<WorkspaceShell user={TEST_USER} onSignOut={() => {}} sources={sources} />);
    signIn(TEST_USER.uid);
    await act(async () => {});
    fireEvent.click(screen.getByLabelText("Settings"));
    fireEvent.click(await screen.findByRole("button", { name: "Edit shift plan" }));
    const dialog = await screen.findByRole("dialog", { name: "Shift plan" });
    fireEvent.change(within(dialog).getByRole("combobox"), { target: { value: "Asia/Kolkata" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save shift plan" }));
    await vi.waitFor(() => expect(screen.getByText("Shift plan saved")).toBeTruthy());
    expect(
      screen.getByText(
        "The website, the phone app and this app all read the new timetable from now on.",
      ),
    ).toBeTruthy();
    expect(screen.queryByRole("dialog", { name: "Shift plan" })).toBeNull();
    expect(account.callFactoryEndpoint).toHaveBeenCalledWith(
      "shiftConfig",
      expect.objectContaining({ action: "save", timezone: "Asia/Kolkata", shift_count: 3 }),
    );
  });

  it("opens the palette on Ctrl+K with an empty focused input, and Enter on a machine opens its screen", async () => {
    const { live, sources, signIn } = harness();
    const user = { ...TEST_USER, gateways: ["GW1"] };
    render(<WorkspaceShell user={user} onSignOut={() => {}} sources={sources} />);
    signIn(user.uid);
    await act(async () => {});
    act(() => {
      live.current("GW1", "record")!.deliver(record(0, { N1: running, N2: running }), false);
    });
    await act(async () => {});
    const input = () => document.querySelector<HTMLInputElement>('[data-zuvo="palette-input"]');
    const rows = () => screen.getByTestId("palette-results").querySelectorAll('[role="button"]');
    fireEvent.keyDown(window, { key: "k", ctrlKey: true });
    await vi.waitFor(() => expect(document.activeElement).toBe(input()));
    expect(input()!.value).toBe("");
    fireEvent.change(input()!, { target: { value: "zzz nothing" } });
    expect(rows()).toHaveLength(0);
    fireEvent.keyDown(input()!, { key: "Enter" });
    expect(input()).not.toBeNull();
    fireEvent.change(input()!, { target: { value: "slv-n2" } });
    expect([...rows()].map((row) => row.textContent)).toEqual([
      expect.stringContaining("ZUVO-SLV-N2"),
    ]);
    fireEvent.keyDown(input()!, { key: "Enter" });
    expect(input()).toBeNull();
    await vi.waitFor(() =>
      expect(document.querySelector('[data-testid="machine-name"]')?.textContent).toBe("N2"),
    );
    fireEvent.keyDown(window, { key: "k", ctrlKey: true });
    await vi.waitFor(() => expect(input()!.value).toBe(""));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(input()).toBeNull();
  });

  it("turns a refused fleet read into its toast", async () => {
    const { live } = await signedInOnGW1();
    act(() =>
      live.current("GW1", "record")!.fail(
        Object.assign(new Error("Missing or insufficient permissions."), {
          code: "permission-denied",
        }),
      ),
    );
    await vi.waitFor(() => expect(screen.getByText("Could not read your machines")).toBeTruthy());
  });

  it("gives the cards their shift figures from the shift's minute history once the fleet has loaded", async () => {
    const { live, sources, history, signIn } = harness();
    const user = { ...TEST_USER, gateways: ["GW1"] };
    render(<WorkspaceShell user={user} onSignOut={() => {}} sources={sources} />);
    signIn(user.uid);
    await act(async () => {});
    expect(history.gatewayCalls).toHaveLength(0);
    act(() => {
      live
        .current("GW1", "record")!
        .deliver(record(0, { N1: running, N2: { ...running, state: 0, rpm: 0 } }), false);
    });
    const meter = (name: string) =>
      screen
        .getByRole("article", { name: new RegExp(`^${name},`) })
        .querySelector(".zuvo-card-meter");
    await vi.waitFor(() => expect(meter("N1")?.getAttribute("title")).toMatch(/^Run \d/));
    expect(meter("N1")?.textContent).toMatch(/\d+%/);
    // N2 has no minute history: its card says so.
    expect(meter("N2")?.getAttribute("title")).toBe("No data this shift");
  });

  it("leaves TV mode by Escape or F9, and the workspace answers its shortcuts again", async () => {
    const { sources, signIn } = harness();
    render(<WorkspaceShell user={TEST_USER} onSignOut={() => {}} sources={sources} />);
    signIn(TEST_USER.uid);
    await act(async () => {});
    const exit = () => screen.queryByRole("button", { name: /Leave TV mode/ });
    fireEvent.click(screen.getByRole("button", { name: /^TV mode/ }));
    expect(exit()).not.toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(exit()).toBeNull();
    fireEvent.keyDown(window, { key: "F9" });
    expect(exit()).not.toBeNull();
    fireEvent.keyDown(window, { key: "F9" });
    expect(exit()).toBeNull();
  });

  it("keeps the cards-moved notice back while the new-password prompt is up", async () => {
    const { live, sources, signIn } = harness();
    const user = { ...TEST_USER, gateways: ["GW1"], newPasswordAsked: true as const };
    const auth = { user } as AccountBootstrapState;
    render(<WorkspaceShell user={user} auth={auth} onSignOut={() => {}} sources={sources} />);
    signIn(user.uid);
    await act(async () => vi.advanceTimersByTime(600));
    expect(screen.getByRole("dialog", { name: "Set a new password" })).toBeTruthy();
    const four = { N1: running, N2: running, N3: running, N4: running };
    act(() => live.current("GW1", "record")!.deliver(record(0, four), false));
    await act(async () => vi.advanceTimersByTime(1000));
    expect(screen.getByRole("dialog", { name: "Set a new password" })).toBeTruthy();
    expect(localStorage.getItem(`zuvo.app.liveCardsMoved.v1:${user.factoryId}`)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Later" }));
    await vi.waitFor(() =>
      expect(screen.getByRole("dialog", { name: "Your machine cards have moved" })).toBeTruthy(),
    );
    expect(localStorage.getItem(`zuvo.app.liveCardsMoved.v1:${user.factoryId}`)).toBe("1");
  });

  it("in the desktop app offers a passkey after a password sign-in; the offer covers the workspace and holds the new-password prompt back", async () => {
    installFakeShell();
    account.accountSecurity.mockResolvedValue({
      ok: true,
      email: TEST_USER.email,
      passwordless: true,
      passkeys: [],
      passkey_limit: 10,
      add_needs_proof: false,
      rp_id: "localhost",
    });
    markRecentSignIn(TEST_USER.email!);
    try {
      const { sources, signIn } = harness();
      const user = { ...TEST_USER, newPasswordAsked: true as const };
      const auth = { user } as AccountBootstrapState;
      render(<WorkspaceShell user={user} auth={auth} onSignOut={() => {}} sources={sources} />);
      signIn(user.uid);
      await act(async () => {});
      await act(async () => vi.advanceTimersByTime(1000));
      expect(screen.getByRole("dialog", { name: "Sign in faster next time" })).toBeTruthy();
      expect(screen.queryByRole("dialog", { name: "Set a new password" })).toBeNull();
      expect(
        screen.getByTestId("workspace-shell").closest(".zuvo-fit")?.hasAttribute("inert"),
      ).toBe(true);

      fireEvent.click(screen.getByRole("button", { name: "Not now" }));
      await act(async () => vi.advanceTimersByTime(600));
      expect(screen.queryByRole("dialog", { name: "Sign in faster next time" })).toBeNull();
      expect(screen.getByRole("dialog", { name: "Set a new password" })).toBeTruthy();
    } finally {
      removeFakeShell();
      clearRecentSignIn();
      account.accountSecurity.mockReset();
    }
  });
});

/** The fake desktop shell, with pop-ups for faults shown whether or not the window is in sight. */
function desktopWithFaultPopUps() {
  localStorage.setItem(
    DESKTOP_NOTIFY_KEY,
    JSON.stringify({ desktopOn: true, kinds: { fault: true }, onlyWhenHidden: false }),
  );
  return installFakeShell({
    "plugin:notification|is_permission_granted": true,
    "plugin:notification|notify": null,
  });
}

describe("WorkspaceShell alerts", () => {
  async function forceFault() {
    const { live } = await signedInOnGW1();
    act(() => live.current("GW1", "record")!.deliver(record(0, { N1: running }), false));
    await act(async () => vi.advanceTimersByTime(1000));
    const faulted = { ...running, state: 0, rpm: 0, faults: 1 };
    act(() => live.current("GW1", "record")!.deliver(record(1, { N1: faulted }), false));
    await act(async () => vi.advanceTimersByTime(1000));
  }

  it("shows a new fault as a toast", async () => {
    await forceFault();
    await vi.waitFor(() => expect(screen.getByText("Top IRO — machine stopped")).toBeTruthy());
  });

  it("pops a new fault up once in the desktop app", async () => {
    const shell = desktopWithFaultPopUps();
    try {
      await forceFault();
      await vi.waitFor(() =>
        expect(
          shell.invoke.mock.calls.filter(([command]) => command === "plugin:notification|notify"),
        ).toEqual([
          ["plugin:notification|notify", { title: "N1", body: "Top IRO — machine stopped" }],
        ]),
      );
    } finally {
      removeFakeShell();
    }
  });

  it("tells the settings page that a browser has no pop-ups", async () => {
    const probe = await mountWithProbe();
    expect(probe.seen.input?.desktopAlerts).toMatchObject({
      supported: false,
      permission: "unsupported",
    });
  });

  it("in the desktop app hands on the notifier's permission and its test pop-up", async () => {
    const shell = installFakeShell({
      "plugin:notification|is_permission_granted": true,
      "plugin:notification|notify": null,
    });
    const notified = () =>
      shell.invoke.mock.calls.filter(([command]) => command === "plugin:notification|notify");
    try {
      const probe = await mountWithProbe();
      await vi.waitFor(() =>
        expect(probe.seen.input?.desktopAlerts).toMatchObject({
          supported: true,
          permission: "granted",
        }),
      );
      await act(async () => probe.seen.input?.desktopAlerts.sendTest());
      await vi.waitFor(() => expect(notified()).toHaveLength(1));
    } finally {
      removeFakeShell();
    }
  });

  it("in the desktop app, Settings › Notifications reads ON and its test alert pops up", async () => {
    const shell = desktopWithFaultPopUps();
    const notified = () =>
      shell.invoke.mock.calls.filter(([command]) => command === "plugin:notification|notify");
    try {
      await signedInOnGW1();
      fireEvent.click(screen.getByRole("button", { name: "Settings" }));
      await vi.waitFor(() =>
        expect(screen.getByTestId("notifications-state").textContent).toBe("ON"),
      );
      expect(screen.getByText("POP-UPS ON THIS COMPUTER")).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: /Send a test alert/ }));
      await vi.waitFor(() =>
        expect(notified()).toEqual([["plugin:notification|notify", TEST_NOTIFICATION]]),
      );
    } finally {
      removeFakeShell();
    }
  });

  it("a refused account switch goes back and says the setting was not saved", async () => {
    const rig = harness();
    const write = vi.fn(async () => {
      throw new Error("Missing or insufficient permissions.");
    });
    const sources = { ...rig.sources, notifications: { ...rig.sources.notifications!, write } };
    render(<WorkspaceShell user={TEST_USER} onSignOut={() => {}} sources={sources} />);
    rig.signIn(TEST_USER.uid);
    await act(async () => {});
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    const discovery = () => screen.getByRole("switch", { name: "Discovery, Inbox" });
    expect(discovery().getAttribute("aria-checked")).toBe("true");
    fireEvent.click(discovery());
    await vi.waitFor(() => expect(screen.getByText("Notification setting not saved")).toBeTruthy());
    expect(write).toHaveBeenCalledTimes(1);
    expect(discovery().getAttribute("aria-checked")).toBe("true");
  });

  it("sounds the chime once for a machine that is lost, in a browser too", async () => {
    const play = vi.spyOn(HTMLMediaElement.prototype, "play").mockResolvedValue(undefined);
    const pause = vi.spyOn(HTMLMediaElement.prototype, "pause").mockReturnValue(undefined);
    try {
      const { live } = await signedInOnGW1();
      act(() => live.current("GW1", "record")!.deliver(record(0, { N1: running }), false));
      await act(async () => vi.advanceTimersByTime(1000));
      expect(play).not.toHaveBeenCalled();
      const lost = { ...running, online: false };
      act(() => live.current("GW1", "record")!.deliver(record(1, { N1: lost }), false));
      await act(async () => vi.advanceTimersByTime(16_000));
      await vi.waitFor(() => expect(play).toHaveBeenCalledTimes(1));
      await act(async () => vi.advanceTimersByTime(16_000));
      expect(play).toHaveBeenCalledTimes(1);
    } finally {
      // The chime's output is let go when the shell unmounts.
      cleanup();
      play.mockRestore();
      pause.mockRestore();
    }
  });
});

describe("WorkspaceShell alert store and incidents", () => {
  it("raises the rail's Alerts badge for a machine held stopped with a worker and no reason", async () => {
    localStorage.setItem(
      DESKTOP_NOTIFY_KEY,
      JSON.stringify({
        inbox: { "stopped-too-long": true },
        floor: { unexplainedStopMs: 5 * 60_000 },
      }),
    );
    const { live } = await signedInOnGW1();
    const stopped = { ...running, state: 0, rpm: 0 };
    const badge = () => document.querySelector(".zuvo-rail-badge")?.textContent ?? null;
    for (let step = 0; step < 24 && badge() === null; step += 1) {
      act(() =>
        live
          .current("GW1", "record")!
          .deliver(record(step, { N1: stopped }, GTS + step * 15_000), false),
      );
      await act(async () => vi.advanceTimersByTime(15_000));
    }
    expect(badge()).toBe("1");
  });

  it("pops one discovery notification for a panel found after start, none for those already waiting", async () => {
    const shell = desktopWithFaultPopUps();
    const rig = harness();
    let report: (data: unknown) => void = () => {};
    const waiting = { N1: { gateway_uid: "GW1", since_ms: GTS } };
    const sources = {
      ...rig.sources,
      registry: {
        call: async () => ({
          ok: true,
          machines: [],
          has_more: false,
          unassigned: waiting,
          rev: 1,
        }),
        watchState: (_factory: string, next: (data: unknown) => void) => {
          report = next;
          return () => {};
        },
      },
    };
    const notified = () =>
      shell.invoke.mock.calls.filter(([command]) => command === "plugin:notification|notify");
    try {
      render(<WorkspaceShell user={TEST_USER} onSignOut={() => {}} sources={sources} />);
      rig.signIn(TEST_USER.uid);
      await act(async () => {});
      await act(async () => report({ rev: 1, unassigned: waiting }));
      await act(async () => vi.advanceTimersByTime(1000));
      expect(notified()).toEqual([]);
      const more = { ...waiting, N9: { gateway_uid: "GW1", since_ms: GTS + 1 } };
      await act(async () => report({ rev: 2, unassigned: more }));
      await act(async () => report({ rev: 3, unassigned: more }));
      await vi.waitFor(() =>
        expect(notified()).toEqual([
          [
            "plugin:notification|notify",
            { title: "Machine waiting to be set up", body: "Open Vizedov Arozov to name it." },
          ],
        ]),
      );
    } finally {
      removeFakeShell();
    }
  });

  it("marks the machine of an open incident and pops the incident up once in the desktop app", async () => {
    const shell = desktopWithFaultPopUps();
    const rig = harness();
    const listActive = vi.fn(async () => ({
      incidents: [
        {
          schema_version: 1,
          operational_rule_version: 2,
          measurement_schema_version: 1,
          lifecycle: "open",
          incident_id: "i1",
          factory_id: TEST_USER.factoryId,
          current_gateway_uid: "GW1",
          current_slave_uid: "N1",
          current_name: "K-1",
          detected_at_ms: GTS,
        },
      ],
      nextCursor: null,
    }));
    const sources = { ...rig.sources, sensorIncidents: { listActive, decide: async () => {} } };
    try {
      render(
        <WorkspaceShell
          user={{ ...TEST_USER, gateways: ["GW1"] }}
          onSignOut={() => {}}
          sources={sources}
        />,
      );
      rig.signIn(TEST_USER.uid);
      act(() => rig.live.current("GW1", "record")!.deliver(record(0, { N1: running }), false));
      await act(async () => vi.advanceTimersByTime(1000));
      await vi.waitFor(() =>
        expect(screen.getAllByLabelText(SENSOR_WARNING_TEXT).length).toBeGreaterThan(0),
      );
      const notified = () =>
        shell.invoke.mock.calls.filter(([command]) => command === "plugin:notification|notify");
      await vi.waitFor(() =>
        expect(notified()).toEqual([
          [
            "plugin:notification|notify",
            {
              title: "Check speed sensor · K-1",
              body: "Running is confirmed, but no speed measurement is available.",
            },
          ],
        ]),
      );
      act(() => rig.live.current("GW1", "record")!.deliver(record(1, { N1: running }), false));
      await act(async () => vi.advanceTimersByTime(5 * 60_000));
      expect(listActive).toHaveBeenCalledTimes(2);
      expect(notified()).toHaveLength(1);
    } finally {
      removeFakeShell();
    }
  });
});

/** A page that draws nothing and keeps the inputs the shell last handed the view model. */
function inputsProbe() {
  const seen: { input: WorkspaceInputs | null } = { input: null };
  const page: AnyWorkspacePage = {
    key: "inputsProbe",
    useState: (ctx) => {
      seen.input = ctx.input;
      return undefined;
    },
    inputs: () => ({}),
    build: () => null,
    screens: [],
    View: null,
  };
  return { seen, pages: [...SCREENS.pages, page] };
}

/** The signed-in shell of every page and a probe that sees its view-model inputs. */
async function mountWithProbe() {
  const { sources, signIn } = harness();
  const probe = inputsProbe();
  render(
    <ShellOfPages
      user={TEST_USER}
      onSignOut={() => {}}
      sources={sources}
      screens={{ ...SCREENS, pages: probe.pages }}
    />,
  );
  signIn(TEST_USER.uid);
  await act(async () => {});
  return probe;
}

describe("WorkspaceShell layer screens", () => {
  async function mountWith(overlays: OverlayScreens) {
    const { sources, signIn } = harness();
    render(
      <ShellOfPages
        user={TEST_USER}
        onSignOut={() => {}}
        sources={sources}
        screens={{ ...SCREENS, overlays }}
      />,
    );
    signIn(TEST_USER.uid);
    await act(async () => {});
  }
  /** A layer's screen that shows which layer drew it and the screen its view model is on. */
  const fakeScreen =
    (layer: string) =>
    ({ vm }: OverlayScreenProps) => <p>{`${layer} over ${vm.view}`}</p>;
  function FakeWall({ gatewayUids, onClose }: TvWallProps) {
    return <button type="button" onClick={onClose}>{`Wall over ${gatewayUids.join(",")}`}</button>;
  }
  const wall = () => screen.queryByRole("button", { name: /^Wall over/ });

  it("draws the record's TV wall while TV mode runs, and its close leaves TV mode", async () => {
    await mountWith({ "tv-wall": FakeWall });
    expect(wall()).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /^TV mode/ }));
    expect(wall()?.textContent).toBe(`Wall over ${TEST_USER.gateways.join(",")}`);
    fireEvent.click(wall()!);
    expect(wall()).toBeNull();
    // Out of TV mode the workspace's own shortcuts answer again.
    fireEvent.keyDown(window, { key: "F9" });
    expect(wall()).not.toBeNull();
  });

  it.each(["loop", "walkthrough", "update"] as const)(
    "draws the record's %s screen in its layer",
    async (layer) => {
      await mountWith({ [layer]: fakeScreen(layer) });
      expect(screen.getByText(`${layer} over live`)).toBeTruthy();
    },
  );

  it("gives the day stories the factory, its zone and whether Live is shown", async () => {
    const FakeStories = ({ factoryId, timezone, active }: DayStoriesLayerProps) => (
      <p>{`stories of ${factoryId} in ${timezone}, ${active ? "active" : "idle"}`}</p>
    );
    await mountWith({ "day-stories": FakeStories });
    expect(screen.getByText(/^stories of .+ in \S+\/\S+, active$/)).toBeTruthy();
  });

  it("takes the update dialog away with the workspace in TV mode", async () => {
    await mountWith({ update: fakeScreen("update"), "tv-wall": FakeWall });
    fireEvent.click(screen.getByRole("button", { name: /^TV mode/ }));
    expect(screen.queryByText("update over live")).toBeNull();
    fireEvent.click(wall()!);
    expect(screen.getByText("update over live")).toBeTruthy();
  });

  it("draws nothing for a layer the record leaves out, TV mode included", async () => {
    await mountWith({});
    fireEvent.click(screen.getByRole("button", { name: /^TV mode/ }));
    expect(screen.getByTestId("workspace-shell")).toBeTruthy();
    expect(screen.queryByTestId("tv-wall")).toBeNull();
    expect(screen.queryByRole("button", { name: /Leave TV mode/ })).toBeNull();
  });
});

describe("WorkspaceShell settings", () => {
  it("in the Linux desktop app switches start with Linux on and off through the autostart entry", async () => {
    setUserAgent(AGENTS.linux);
    let enabled = false;
    const shell = installFakeShell({
      "plugin:autostart|is_enabled": () => enabled,
      "plugin:autostart|enable": () => void (enabled = true),
      "plugin:autostart|disable": () => void (enabled = false),
    });
    try {
      await signedInOnGW1();
      fireEvent.click(screen.getByRole("button", { name: "Settings" }));
      const desktop = await vi.waitFor(() => document.getElementById("zuvo-stg-desktop")!);
      expect(within(desktop).getByText("This computer")).toBeTruthy();
      expect(within(desktop).getByText("Linux")).toBeTruthy();
      const toggle = await within(desktop).findByRole("switch", { name: "Start with Linux" });
      expect(toggle.getAttribute("aria-checked")).toBe("false");
      fireEvent.click(toggle);
      await vi.waitFor(() => expect(toggle.getAttribute("aria-checked")).toBe("true"));
      expect(enabled).toBe(true);
      fireEvent.click(toggle);
      await vi.waitFor(() => expect(toggle.getAttribute("aria-checked")).toBe("false"));
      expect(shell.commands()).toContain("plugin:autostart|disable");
      expect(enabled).toBe(false);
    } finally {
      removeFakeShell();
      vi.restoreAllMocks();
    }
  });
});

describe("WorkspaceShell machine set-up", () => {
  /** A registry whose state the test reports; P7 started reporting at `sinceMs`. */
  function registryRig(sinceMs: number) {
    const rig = harness();
    let report: (data: unknown) => void = () => {};
    const waiting = { P7: { gateway_uid: "GW1", since_ms: sinceMs } };
    const call = vi.fn(async (action: string) =>
      action === "list"
        ? { ok: true, machines: [], unassigned: waiting, registry_ready: true, rev: 1 }
        : { ok: true, machine_id: "m1" },
    );
    const sources = {
      ...rig.sources,
      registry: {
        call,
        watchState: (_factory: string, next: (data: unknown) => void) => {
          report = next;
          return () => {};
        },
      },
    };
    return { rig, sources, call, reportState: () => report({ rev: 1, unassigned: waiting }) };
  }
  const setupDialog = () => screen.queryByRole("dialog", { name: "Machine setup" });

  it("opens Machine setup by itself a minute after a panel reports; Escape puts it off to the badge", async () => {
    const { rig, sources, reportState } = registryRig(GTS + 3000);
    render(<WorkspaceShell user={TEST_USER} onSignOut={() => {}} sources={sources} />);
    rig.signIn(TEST_USER.uid);
    await act(async () => reportState());
    expect(screen.getByRole("button", { name: "1 new panel" })).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(30_000));
    expect(setupDialog()).toBeNull();
    await act(async () => vi.advanceTimersByTime(30_000));
    expect(setupDialog()).not.toBeNull();
    expect(screen.getByText("P7")).toBeTruthy();
    await act(async () => fireEvent.keyDown(document, { key: "Escape" }));
    expect(setupDialog()).toBeNull();
    expect(
      JSON.parse(localStorage.getItem("zuvo.setupPrompt.memory.v1.f1") ?? "null"),
    ).toMatchObject({
      snoozedUids: ["P7"],
    });
    fireEvent.click(screen.getByRole("button", { name: "1 new panel" }));
    expect(setupDialog()).not.toBeNull();
  });

  it("waits while a workspace form is open, and opens once it closes", async () => {
    const { rig, sources, reportState } = registryRig(GTS + 3000);
    render(<WorkspaceShell user={TEST_USER} onSignOut={() => {}} sources={sources} />);
    rig.signIn(TEST_USER.uid);
    await act(async () => reportState());
    fireEvent.click(screen.getByRole("button", { name: "Workers" }));
    fireEvent.click(await screen.findByRole("button", { name: "Add worker" }));
    const form = screen.getByRole("dialog");
    await act(async () => vi.advanceTimersByTime(90_000));
    expect(setupDialog()).toBeNull();
    await act(async () => fireEvent.click(within(form).getByRole("button", { name: "Cancel" })));
    await vi.waitFor(() => expect(setupDialog()).not.toBeNull());
  });

  it("without the set-up in the record, a waiting panel raises no badge and no prompt", async () => {
    const { rig, sources, reportState } = registryRig(GTS + 3000);
    render(
      <ShellOfPages
        user={TEST_USER}
        onSignOut={() => {}}
        sources={sources}
        screens={{ ...SCREENS, overlays: {} }}
      />,
    );
    rig.signIn(TEST_USER.uid);
    await act(async () => reportState());
    await act(async () => vi.advanceTimersByTime(90_000));
    expect(screen.queryByRole("button", { name: "1 new panel" })).toBeNull();
    expect(setupDialog()).toBeNull();
  });

  it("creates a machine from the badge and toasts it", async () => {
    const { rig, sources, call, reportState } = registryRig(GTS + 3000);
    render(<WorkspaceShell user={TEST_USER} onSignOut={() => {}} sources={sources} />);
    rig.signIn(TEST_USER.uid);
    await act(async () => reportState());
    fireEvent.click(screen.getByRole("button", { name: "1 new panel" }));
    fireEvent.change(screen.getByPlaceholderText("e.g. Circular 18"), {
      target: { value: "Circular 18" },
    });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Create" })));
    expect(call).toHaveBeenCalledWith("create_and_assign", expect.any(String), {
      slave_uid: "P7",
      name: "Circular 18",
    });
    expect(await screen.findByText("Circular 18 is now set up and reporting.")).toBeTruthy();
  });
});

const READY_PDF: ReportDocument = {
  filename: "ZUVO-shift.pdf",
  bytes: new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x2d]),
  format: "pdf",
  xlsxId: null,
};

describe("WorkspaceShell reports", () => {
  afterEach(() => {
    removeFakeShell();
    vi.restoreAllMocks();
  });

  function desktopShell(setAvailable: (args: { available: boolean }) => unknown = () => null) {
    setUserAgent(AGENTS.linux);
    return installFakeShell({
      "plugin:report-files|begin_session": "s1",
      "plugin:report-files|end_session": null,
      "plugin:report-print|set_available": setAvailable,
      set_fleet_summary: null,
      "plugin:autostart|is_enabled": false,
    });
  }

  /** A report whose shift window never arrives. */
  const startWaitingReport = (probe: Awaited<ReturnType<typeof mountWithProbe>>) =>
    probe.seen.input?.reportWorkflow.start({
      name: "Shift",
      scope: "All",
      includeXlsx: false,
      gatewayUid: "GW1",
      factoryId: "f1",
      prepare: () => new Promise(() => {}),
    });

  it("owns one workflow for the user and factory and announces a report finished while hidden", async () => {
    desktopShell();
    const probe = await mountWithProbe();
    const workflow = probe.seen.input?.reportWorkflow;
    expect(probe.seen.input?.reportState).toBeNull();
    let finish: (document: ReportDocument) => void = () => {};
    act(() => {
      workflow?.start({
        name: "Morning shift report",
        scope: "All machines",
        includeXlsx: false,
        gatewayUid: "GW1",
        factoryId: TEST_USER.factoryId ?? "",
        prepare: () => new Promise((resolve) => (finish = resolve)),
      });
      workflow?.hide();
    });
    expect(probe.seen.input?.reportState).toMatchObject({ phase: "working", visible: false });
    await act(async () => finish(READY_PDF));
    expect(probe.seen.input?.reportState?.phase).toBe("ready");
    expect(probe.seen.input?.reportWorkflow).toBe(workflow);
    expect(screen.getByText("Report ready")).toBeTruthy();
    expect(
      screen.getByText(
        "Morning shift report is ready. Open the report status control to preview and save it.",
      ),
    ).toBeTruthy();
  });

  it("keeps a hidden report's status control away while the shift plan is open", async () => {
    desktopShell();
    const probe = await mountWithProbe();
    const control = () => screen.queryByRole("button", { name: /Report generating/ });
    act(() => {
      startWaitingReport(probe);
      probe.seen.input?.reportWorkflow.hide();
    });
    await vi.waitFor(() => expect(control()).toBeTruthy());
    act(() => probe.seen.input?.actions.editShiftPlan());
    await screen.findByRole("dialog", { name: "Shift plan" });
    expect(control()).toBeNull();
  });

  it("switches printing off in TV mode and on again after it, handing a refusal to the workflow", async () => {
    const asked: boolean[] = [];
    const shell = desktopShell(({ available }) => {
      asked.push(available);
      if (asked.length === 3) throw "Print options could not be completed.";
      return null;
    });
    const probe = await mountWithProbe();
    expect(asked).toEqual([true]);
    expect(shell.invoke).toHaveBeenCalledWith("plugin:report-print|set_available", {
      session: "s1",
      available: true,
    });
    act(() => {
      startWaitingReport(probe);
    });
    fireEvent.click(screen.getByRole("button", { name: /^TV mode/ }));
    await act(async () => {});
    expect(asked).toEqual([true, false]);
    fireEvent.click(screen.getByRole("button", { name: /Leave TV mode/ }));
    await act(async () => {});
    expect(asked).toEqual([true, false, true]);
    expect(probe.seen.input?.reportState?.error).toBe("Print options could not be completed.");
  });
});
