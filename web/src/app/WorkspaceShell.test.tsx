import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeSources, GTS, record, running } from "../fleet/liveFixtures";
import { fakeHistoryClient, minuteRows } from "../history/fleetShiftFixtures";
import type { FactorySettingsSources } from "../production/factorySettingsSources";
import type { DocumentDelivery, CollectionDelivery } from "../runtime/documents";
import { TEST_USER } from "../testing/workspaceInputs";
import type { ShellSources } from "../workspace/shell/shellSources";
import { WorkspaceShell } from "./WorkspaceShell";
import type { AccountBootstrapState } from "../account/accountBootstrap";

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
    notifications: {
      listen: (_path, next) => (next({ data: null, exists: false, fromCache: false }), () => {}),
      write: async () => {},
    },
  };
  return { live, sources, history, signIn: (uid: string) => act(() => signIn(uid)) };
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

  it("turns a refused fleet read into its toast", async () => {
    const { live, sources, signIn } = harness();
    render(
      <WorkspaceShell
        user={{ ...TEST_USER, gateways: ["GW1"] }}
        onSignOut={() => {}}
        sources={sources}
      />,
    );
    signIn(TEST_USER.uid);
    await act(async () => {});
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
});
