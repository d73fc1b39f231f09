import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BootstrapPhase } from "../account/accountBootstrap";
import { LAST_SESSION_KEY, type LastSessionSummary } from "../runtime/lastSession";
import { ConnectingScreen, type ConnectingScreenProps } from "./ConnectingScreen";
import { CONNECT_STEPS, memoryCard, targetStepIndex, troubleNotice } from "./connecting";

const NOW = Date.UTC(2026, 11, 15, 10, 0, 0);

describe("connecting rules", () => {
  it.each<[BootstrapPhase, boolean, number]>([
    ["checking", false, 0],
    ["verifying", false, 1],
    ["profile", false, 2],
    ["provisioning", false, 2],
    ["ready", false, 3],
    ["ready", true, CONNECT_STEPS.length],
    ["something-new" as BootstrapPhase, false, 0],
  ])("phase %s with floor ready %s aims at step %i", (phase, floorReady, target) => {
    expect(targetStepIndex(phase, floorReady)).toBe(target);
  });

  it.each([
    [
      { online: false, elapsedMs: 0, provisioning: false, allDone: true },
      "offline",
      "This computer is not on the internet",
    ],
    [{ online: true, elapsedMs: 5_999, provisioning: false, allDone: false }, null, null],
    [
      { online: true, elapsedMs: 6_000, provisioning: false, allDone: false },
      "accent",
      "Taking a little longer than usual",
    ],
    [
      { online: true, elapsedMs: 14_000, provisioning: true, allDone: false },
      "fault",
      "This is taking much longer than usual",
    ],
    [{ online: true, elapsedMs: 20_000, provisioning: false, allDone: true }, null, null],
  ])("trouble notice %#", (facts, tone, title) => {
    const notice = troubleNotice(facts);
    expect(notice?.tone ?? null).toBe(tone);
    expect(notice?.title ?? null).toBe(title);
  });

  it("the provisioning notices speak of setting the factory up", () => {
    expect(
      troubleNotice({ online: true, elapsedMs: 6_000, provisioning: true, allDone: false })?.body,
    ).toBe("Still working. Setting a factory up for the first time takes a few extra seconds.");
  });

  it.each<[Partial<LastSessionSummary>, string, string, string | null]>([
    [{ machineCount: 0, gatewaysOnline: 0, gatewaysTotal: 0 }, "—", "machines on the floor", null],
    [
      { machineCount: 1, gatewaysOnline: 1, gatewaysTotal: 1 },
      "1",
      "machine on the floor",
      "1 of 1 gateway reachable then",
    ],
    [
      { machineCount: 24, gatewaysOnline: 2, gatewaysTotal: 3 },
      "24",
      "machines on the floor",
      "2 of 3 gateways reachable then",
    ],
  ])("memory card %#", (counts, count, noun, gateways) => {
    const card = memoryCard(
      {
        factoryName: "Mill",
        atMs: NOW - 3 * 3_600_000,
        machineCount: 0,
        gatewaysOnline: 0,
        gatewaysTotal: 0,
        ...counts,
      },
      NOW,
    );
    expect(card).toEqual({ count, noun, ago: "3 hours ago", gateways });
  });

  it("no memory card without a remembered factory name", () => {
    expect(memoryCard(null, NOW)).toBeNull();
    expect(
      memoryCard(
        { factoryName: "", atMs: NOW, machineCount: 3, gatewaysOnline: 1, gatewaysTotal: 1 },
        NOW,
      ),
    ).toBeNull();
  });
});

describe("ConnectingScreen", () => {
  let online = true;
  beforeEach(() => {
    vi.useFakeTimers({ now: NOW });
    online = true;
    vi.spyOn(navigator, "onLine", "get").mockImplementation(() => online);
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    localStorage.clear();
  });

  const base: ConnectingScreenProps = {
    theme: "dark",
    skin: "minimalism",
    phase: "checking",
    floorReady: false,
    onRetry: () => {},
  };
  const stepStates = () =>
    screen
      .getAllByRole("listitem")
      .map((li) => `${li.getAttribute("data-state")}:${li.textContent}`);
  // Each timer's effect must render before the next timer exists, so time moves in small acts.
  const advance = (ms: number) => {
    for (let left = ms; left > 0; left -= 10)
      act(() => void vi.advanceTimersByTime(Math.min(10, left)));
  };

  it("shows the remembered factory and moves one step at a time to the floor step", () => {
    localStorage.setItem(
      LAST_SESSION_KEY,
      JSON.stringify({
        factoryName: "Northfield Knitting Mills",
        atMs: NOW - 2 * 60_000,
        machineCount: 24,
        gatewaysOnline: 2,
        gatewaysTotal: 2,
      }),
    );
    render(<ConnectingScreen {...base} phase="ready" />);
    expect(screen.getByRole("heading").textContent).toBe("Opening Northfield Knitting Mills");
    expect(screen.getByText("LAST TIME YOU WERE HERE")).toBeTruthy();
    expect(screen.getByText(/machines on the floor · 2 minutes ago/)).toBeTruthy();
    expect(screen.getByText("2 of 2 gateways reachable then")).toBeTruthy();
    expect(stepStates()[0]).toBe("running:Checking your sign-inNOW");
    advance(120);
    expect(stepStates().slice(0, 2)).toEqual([
      "done:checkChecking your sign-inDONE",
      "running:Confirming it is youNOW",
    ]);
    advance(240);
    expect(stepStates()).toEqual([
      "done:checkChecking your sign-inDONE",
      "done:checkConfirming it is youDONE",
      "done:checkFinding your factoryDONE",
      "running:Reading your machinesNOW",
    ]);
    advance(5_000);
    expect(stepStates()[3]).toBe("running:Reading your machinesNOW");
    expect(
      screen.getByText("Your machines keep running and recording while this happens."),
    ).toBeTruthy();
  });

  it("finishes only once the floor is ready and then leaves: class at 300 ms, done at 500 ms", () => {
    const onDone = vi.fn();
    const { rerender, container } = render(<ConnectingScreen {...base} phase="ready" />);
    advance(1_000);
    rerender(<ConnectingScreen {...base} phase="ready" floorReady onDone={onDone} />);
    advance(120);
    expect(screen.getByText("Everything checked. Opening the floor.")).toBeTruthy();
    const frame = container.firstElementChild as HTMLElement;
    advance(299);
    expect(frame.classList.contains("zuvo-conn-leave")).toBe(false);
    advance(1);
    expect(frame.classList.contains("zuvo-conn-leave")).toBe(true);
    expect(onDone).not.toHaveBeenCalled();
    advance(200);
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it("losing onDone before it fires cancels the leave", () => {
    const onDone = vi.fn();
    const { rerender, container } = render(
      <ConnectingScreen {...base} phase="ready" floorReady onDone={onDone} />,
    );
    advance(480 + 300);
    expect((container.firstElementChild as HTMLElement).classList.contains("zuvo-conn-leave")).toBe(
      true,
    );
    rerender(<ConnectingScreen {...base} phase="ready" floorReady />);
    advance(1_000);
    expect(onDone).not.toHaveBeenCalled();
    expect((container.firstElementChild as HTMLElement).classList.contains("zuvo-conn-leave")).toBe(
      false,
    );
  });

  it("while provisioning, names the set-up and warns after 6 s and 14 s", () => {
    render(<ConnectingScreen {...base} phase="provisioning" onSignOut={() => {}} />);
    advance(360);
    expect(screen.getByText("Setting up your factory")).toBeTruthy();
    expect(
      screen.getByText("Setting your factory up for the first time. This one takes a moment."),
    ).toBeTruthy();
    expect(screen.queryByRole("status")).toBeNull();
    advance(6_000);
    expect(screen.getByRole("status").textContent).toContain("Taking a little longer than usual");
    advance(8_000);
    expect(screen.getByRole("status").textContent).toContain(
      "Your account is real and your email is verified",
    );
    expect(screen.getByRole("button", { name: /Sign out/ })).toBeTruthy();
  });

  it("offline from the start: the notice at once, Try again but no Sign out; back online it goes", () => {
    online = false;
    const onRetry = vi.fn();
    render(<ConnectingScreen {...base} onRetry={onRetry} onSignOut={() => {}} />);
    expect(screen.getByRole("status").textContent).toContain(
      "This computer is not on the internet",
    );
    expect(screen.queryByRole("button", { name: /Sign out/ })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Try again/ }));
    expect(onRetry).toHaveBeenCalledTimes(1);
    act(() => void window.dispatchEvent(new Event("online")));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("without a remembered factory, opens 'your factory' and shows the version", () => {
    render(<ConnectingScreen {...base} />);
    expect(screen.getByRole("heading").textContent).toBe("Opening your factory");
    expect(screen.queryByText("LAST TIME YOU WERE HERE")).toBeNull();
    expect(screen.getByText("ZCS 1.0.6")).toBeTruthy();
  });
});
