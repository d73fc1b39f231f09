import { act, cleanup, render, screen } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { AccountBootstrapState, BootstrapPhase } from "../account/accountBootstrap";
import type { UserProfile } from "../account/userProfile";
import { errorLogEntries, logError } from "../runtime/errorLog";
import { registerPerUserCache } from "../runtime/perUserCaches";
import type { WorkspaceShellProps } from "./WorkspaceShell";

const edge = vi.hoisted(() => ({
  auth: null as unknown as AccountBootstrapState,
  shellMounts: 0,
  shellReportsFloor: false,
  lastShellProps: null as WorkspaceShellProps | null,
}));

vi.mock("../account/useAccountBootstrap", () => ({ useAccountBootstrap: () => edge.auth }));
const leave = vi.hoisted(() => ({
  signOutOfApp: vi.fn(async () => {}),
  closeStaffVisit: vi.fn(async () => {}),
}));
vi.mock("../account/signOut", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../account/signOut")>()),
  signOutOfApp: leave.signOutOfApp,
}));
vi.mock("../account/staff/closeStaffVisit", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../account/staff/closeStaffVisit")>()),
  closeStaffVisit: leave.closeStaffVisit,
}));
vi.mock("../account/staff/StaffPanel", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../account/staff/StaffPanel")>()),
  loadFactoryStatus: async () => ({ handoverState: "", codeActiveUntil: null, gateways: [] }),
}));
// The wizard itself is tested on its own; here only that the root opens it, and with what.
vi.mock("../screens/onboarding/OnboardingWizard", () => ({
  OnboardingWizard(props: { theme: string; skin: string; factoryId: string }) {
    return (
      <div
        data-testid="onboarding-wizard"
        data-theme={props.theme}
        data-skin={props.skin}
        data-factory={props.factoryId}
      />
    );
  },
}));
vi.mock("./WorkspaceShell", () => ({
  WorkspaceShell(props: WorkspaceShellProps) {
    edge.lastShellProps = props;
    useEffect(() => {
      edge.shellMounts += 1;
      if (edge.shellReportsFloor) props.onFloorReady?.();
      // eslint-disable-next-line react-hooks/exhaustive-deps -- counts mounts, like the shell's own once-per-mount floor report.
    }, []);
    return <main data-testid="workspace-shell">{props.user.factoryId}</main>;
  },
}));

import { AppRoot } from "./AppRoot";

function profile(patch: Partial<UserProfile> = {}): UserProfile {
  return {
    uid: "owner-1",
    email: "owner@mill.example",
    displayName: "Owner",
    role: "owner",
    factoryId: "demo-factory",
    factoryName: "Northfield Knitting Mills",
    gateways: [],
    onboardingComplete: true,
    provisioningPending: false,
    walkthrough: { due: false, screensSeen: [] },
    ...patch,
  };
}

function bootstrap(
  user: UserProfile | null,
  patch: Partial<AccountBootstrapState> = {},
): AccountBootstrapState {
  const phase: BootstrapPhase = patch.loading ? "checking" : "ready";
  return {
    loading: false,
    phase,
    user,
    error: null,
    refreshProfile: async () => {},
    reloadAccount: async () => {},
    recheckSignIn: () => {},
    ...patch,
  };
}

const connecting = () => screen.queryByTestId("connecting-screen");
const advance = (ms: number) => {
  for (let left = ms; left > 0; left -= 20)
    act(() => void vi.advanceTimersByTime(Math.min(20, left)));
};

// The workspace's code loads on first use, as in a running app after its first sign-in; the
// cases below start with it loaded.
beforeAll(async () => {
  edge.auth = bootstrap(profile());
  render(<AppRoot />);
  expect(await screen.findByTestId("workspace-shell")).toBeTruthy();
  cleanup();
});

beforeEach(() => {
  vi.useFakeTimers();
  edge.shellMounts = 0;
  edge.shellReportsFloor = false;
  edge.lastShellProps = null;
  window.history.replaceState(null, "", "/");
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
});

describe("AppRoot screen choice", () => {
  it.each<[string, AccountBootstrapState, string | null, boolean]>([
    [
      "loading with nobody: only the connecting screen",
      bootstrap(null, { loading: true }),
      null,
      true,
    ],
    ["nobody signed in: the sign-in screen", bootstrap(null), "Sign in", false],
    [
      "a password change due comes before everything",
      bootstrap(profile({ mustChangePassword: true, onboardingComplete: false })),
      "must-change-password",
      false,
    ],
    [
      "an admin on the administration host is sent away and nothing is drawn",
      bootstrap(profile({ role: "admin" })),
      null,
      false,
    ],
  ])("%s", (_, auth, shows, covered) => {
    edge.auth = auth;
    render(<AppRoot />);
    if (shows === "Sign in") expect(screen.getByRole("heading", { name: "Sign in" })).toBeTruthy();
    else if (shows) expect(screen.getByTestId(shows)).toBeTruthy();
    else expect(screen.queryByRole("main")).toBeNull();
    expect(screen.queryByTestId("workspace-shell")).toBeNull();
    expect(connecting() !== null).toBe(covered);
  });

  it("an unfinished factory opens the lazily loaded onboarding, without the connecting screen", async () => {
    vi.useRealTimers();
    edge.auth = bootstrap(profile({ onboardingComplete: false }));
    render(<AppRoot />);
    const wizard = await screen.findByTestId("onboarding-wizard");
    expect(wizard.dataset.theme).toMatch(/^(light|dark)$/);
    expect(wizard.dataset.skin).toBeTruthy();
    expect(connecting()).toBeNull();
  });

  it("a staff visit carries its banner above the workspace", () => {
    edge.auth = bootstrap(
      profile({
        staffSession: {
          staffUid: "s1",
          staffEmail: "staff@zuvo.example",
          visitId: "v1",
          sinceMs: 0,
        },
      }),
    );
    render(<AppRoot />);
    const banner = screen.getByRole("status", { name: "Zuvo staff visit" });
    expect(banner.textContent).toContain("Zuvo staff — working as Northfield Knitting Mills");
    expect(document.documentElement.getAttribute("data-zuvo-staff-visit")).toBe("true");
    expect(screen.getByTestId("workspace-shell")).toBeTruthy();
  });
});

describe("AppRoot sign-out", () => {
  const visit = { staffUid: "s1", staffEmail: "staff@zuvo.example", visitId: "v1", sinceMs: 0 };
  it.each([
    ["an owner signs out", profile(), 1, 0],
    [
      "a staff visit closes the visit, which signs the tab out",
      profile({ staffSession: visit }),
      0,
      1,
    ],
  ])("%s", (_, user, signOuts, closes) => {
    leave.signOutOfApp.mockClear();
    leave.closeStaffVisit.mockClear();
    edge.auth = bootstrap(user);
    render(<AppRoot />);
    act(() => edge.lastShellProps?.onSignOut());
    expect(leave.signOutOfApp).toHaveBeenCalledTimes(signOuts);
    expect(leave.closeStaffVisit.mock.calls).toEqual(closes ? [["close"]] : []);
  });
});

describe("AppRoot floor readiness", () => {
  it("a workspace that never reports its floor is uncovered 6 s after the user is known", () => {
    edge.auth = bootstrap(profile());
    render(<AppRoot />);
    expect(screen.getByTestId("workspace-shell")).toBeTruthy();
    expect(edge.lastShellProps?.connectingOverlay).toBe(true);
    advance(5_900);
    expect(connecting()).not.toBeNull();
    expect(
      screen.getByText("Reading your machines").closest("li")?.getAttribute("data-state"),
    ).toBe("running");
    advance(100 + 120 + 500);
    expect(connecting()).toBeNull();
    expect(edge.lastShellProps?.connectingOverlay).toBe(false);
  });

  it("a workspace that reports its floor is uncovered at once after the steps run", () => {
    edge.shellReportsFloor = true;
    edge.auth = bootstrap(profile());
    render(<AppRoot />);
    advance(4 * 120 + 500);
    expect(connecting()).toBeNull();
  });

  it("another factory discards the shell and brings the connecting screen back, clearing nothing", () => {
    edge.shellReportsFloor = true;
    edge.auth = bootstrap(profile());
    const { rerender } = render(<AppRoot />);
    advance(1_000);
    expect(connecting()).toBeNull();
    logError("Earlier", new Error("kept"));
    edge.auth = bootstrap(profile({ factoryId: "second-mill" }));
    rerender(<AppRoot />);
    expect(edge.shellMounts).toBe(2);
    expect(screen.getByTestId("workspace-shell").textContent).toBe("second-mill");
    expect(connecting()).not.toBeNull();
    expect(errorLogEntries().map((e) => e.where)).toContain("Earlier");
  });

  it("another user clears the error log and the per-user caches", () => {
    const cleared = vi.fn();
    registerPerUserCache("test-cache", cleared);
    edge.auth = bootstrap(profile());
    const { rerender } = render(<AppRoot />);
    logError("Earlier", new Error("of the first user"));
    edge.auth = bootstrap(profile({ uid: "owner-2" }));
    rerender(<AppRoot />);
    expect(errorLogEntries()).toHaveLength(0);
    expect(cleared).toHaveBeenCalledTimes(1);
    expect(edge.shellMounts).toBe(2);
  });
});

describe("AppRoot around the screens", () => {
  it("logs each new account error once under Signing in", () => {
    edge.auth = bootstrap(null, { error: "This account can't be used here." });
    const { rerender } = render(<AppRoot />);
    rerender(<AppRoot />);
    const entries = errorLogEntries().filter((e) => e.where === "Signing in");
    expect(entries).toHaveLength(1);
    expect(screen.getByRole("alert").textContent).toContain("This account can't be used here.");
  });

  it("a signed-in browser tab on /login moves to /app keeping query and fragment", () => {
    window.history.replaceState(null, "", "/login?node=7#machine");
    edge.auth = bootstrap(profile());
    render(<AppRoot />);
    expect(`${window.location.pathname}${window.location.search}${window.location.hash}`).toBe(
      "/app?node=7#machine",
    );
  });

  it("inside the desktop shell the address is left alone and a change of user clears the tray line", () => {
    const invoke = vi.fn(async () => null);
    window.__ZUVO_SHELL__ = { invoke, listen: async () => () => {} };
    try {
      window.history.replaceState(null, "", "/login");
      edge.auth = bootstrap(profile());
      const { rerender } = render(<AppRoot />);
      expect(window.location.pathname).toBe("/login");
      expect(invoke).not.toHaveBeenCalledWith("set_fleet_summary", expect.anything());
      edge.auth = bootstrap(null);
      rerender(<AppRoot />);
      expect(invoke).toHaveBeenCalledWith("set_fleet_summary", { summary: "" });
    } finally {
      delete window.__ZUVO_SHELL__;
    }
  });

  it("the welcome film opens from the sign-in screen and covers the connecting screen", async () => {
    vi.useRealTimers();
    edge.auth = bootstrap(null);
    const { rerender } = render(<AppRoot />);
    act(() => screen.getByRole("button", { name: /See what Zuvo does/ }).click());
    expect(await screen.findByTestId("first-run-welcome")).toBeTruthy();
    edge.auth = bootstrap(null, { loading: true });
    rerender(<AppRoot />);
    expect(connecting()).toBeNull();
    act(() => screen.getByRole("button", { name: "Close" }).click());
    expect(screen.queryByTestId("first-run-welcome")).toBeNull();
    expect(connecting()).not.toBeNull();
  });
});
