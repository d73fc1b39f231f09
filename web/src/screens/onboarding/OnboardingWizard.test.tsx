import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { GatewayWifiSetup, type WifiLink } from "./GatewayWifiSetup";
import type { ConnectState, ScannedNetwork } from "./onboardingCloud";
import type { OnboardingProgress } from "./onboardingProgress";

const progress = vi.hoisted(() => ({
  load: vi.fn<() => Promise<OnboardingProgress>>(),
  save: vi.fn(async () => {}),
  complete: vi.fn(async () => {}),
}));

vi.mock("./onboardingProgress", async (original) => ({
  ...(await original<typeof import("./onboardingProgress")>()),
  loadOnboardingProgress: progress.load,
  saveOnboardingProgress: progress.save,
  completeOnboarding: progress.complete,
}));

const { OnboardingWizard } = await import("./OnboardingWizard");

const loaded = (over: Partial<OnboardingProgress> = {}): OnboardingProgress => ({
  step: 1,
  wifiDone: {},
  claimed: [],
  displayName: "",
  factoryName: "",
  phone: "",
  ...over,
});

const flush = () => act(async () => {});

function wizard(onDone = vi.fn(async () => {})) {
  render(
    <OnboardingWizard
      theme="dark"
      skin="minimalism"
      displayName="Asha"
      factoryId="F1"
      onDone={onDone}
      onSignOut={() => {}}
    />,
  );
  return onDone;
}

beforeEach(() => {
  vi.useFakeTimers();
  progress.load.mockReset();
  progress.save.mockClear();
  progress.complete.mockClear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("preparing", () => {
  it("warns when slow, offers a start when stuck, and merges the late load's claims", async () => {
    let arrive: (p: OnboardingProgress) => void = () => {};
    progress.load.mockReturnValue(new Promise((r) => (arrive = r)));
    wizard();
    expect(screen.getByText("Preparing your setup…")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(8_000));
    expect(screen.getByText("This is taking longer than usual. Still trying…")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(12_000));
    fireEvent.click(screen.getByRole("button", { name: /Start setup anyway/ }));
    expect(screen.getByText("Welcome to Zuvo Vizedov Arozov")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Get Started" }));
    await act(async () => arrive(loaded({ step: 4, claimed: ["GWS1A1"] })));
    // Still where the owner went; the claim found joins the list.
    expect(screen.getByText("Claim Your Gateways")).toBeTruthy();
    expect(screen.getByText("ZUVO-GTWY-GWS1A1")).toBeTruthy();
  });

  it("resumes at the loaded step with the bar filled to match", async () => {
    progress.load.mockResolvedValue(loaded({ step: 3, claimed: ["GWS1A1"] }));
    wizard();
    await flush();
    expect(screen.getByText("Network Configuration")).toBeTruthy();
    const fill = screen.getByTestId("onboarding-step-bar").querySelector(".zuvo-ob-stepbar-fill");
    expect((fill as HTMLElement).style.width).toBe("50%");
    fireEvent.click(screen.getByTitle("Back to the previous step"));
    expect(screen.getByText("Claim Your Gateways")).toBeTruthy();
    expect(progress.save).toHaveBeenLastCalledWith(2, {});
  });

  it("a stored step 6 finishes the set-up at once", async () => {
    progress.load.mockResolvedValue(loaded({ step: 6 }));
    const onDone = wizard();
    await flush();
    expect(progress.complete).toHaveBeenCalledTimes(1);
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it("a failed load starts at the first step", async () => {
    progress.load.mockRejectedValue(new Error("offline"));
    wizard();
    await flush();
    expect(screen.getByText("Welcome to Zuvo Vizedov Arozov")).toBeTruthy();
  });
});

/** A gateway whose answers the test gives by hand. */
function fakeGateway() {
  const sent: { command: string; data: Record<string, unknown> }[] = [];
  let scanned: ((n: ScannedNetwork[]) => void) | null = null;
  let connectState: ((s: ConnectState) => void) | null = null;
  const stops = { scan: vi.fn(), connect: vi.fn() };
  let ids = 0;
  const link: WifiLink = {
    send: async (_g, command, data) => void sent.push({ command, data }),
    watchScan: (_g, on) => {
      scanned = on;
      return stops.scan;
    },
    watchConnect: (_g, _ssid, _id, on) => {
      connectState = on;
      return stops.connect;
    },
    newCommandId: () => `c${++ids}`,
  };
  return {
    link,
    sent,
    stops,
    scan: (n: ScannedNetwork[]) => act(async () => scanned?.(n)),
    answer: (s: ConnectState) => act(async () => connectState?.(s)),
  };
}

describe("a gateway's WiFi", () => {
  const networks = [{ ssid: "Sunrise-Knits", rssi: -48, secure: true }];
  const setup = () => {
    const gw = fakeGateway();
    const onFinished = vi.fn();
    render(
      <GatewayWifiSetup
        gatewayId="GWS1A1"
        onFinished={onFinished}
        onBack={() => {}}
        link={gw.link}
      />,
    );
    return { gw, onFinished };
  };
  const press = (name: string) =>
    act(async () => fireEvent.click(screen.getByRole("button", { name })));

  it("says when a scan goes unanswered, and lists the networks of an answer", async () => {
    const { gw } = setup();
    await press("Scan");
    expect(screen.getByText("Scanning for networks…")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(45_000));
    expect(
      screen.getByText(
        "The gateway did not answer. Check it is powered on, then press Scan again.",
      ),
    ).toBeTruthy();
    await press("Scan");
    await gw.scan(networks);
    expect(screen.getByText("-48 dBm")).toBeTruthy();
    expect(gw.sent.map((s) => s.command)).toEqual(["wifi_scan", "wifi_scan"]);
  });

  it("empties the password after a wrong one, frees Connect after its time-out and closes once connected", async () => {
    const { gw, onFinished } = setup();
    await press("Scan");
    await gw.scan(networks);
    fireEvent.click(screen.getByRole("button", { name: /Sunrise-Knits/ }));
    const field = () => screen.getByPlaceholderText("Network password") as HTMLInputElement;
    fireEvent.change(field(), { target: { value: "wrong" } });
    await press("Connect");
    expect(gw.sent[1]).toEqual({
      command: "wifi_connect",
      data: { action: "connect", ssid: "Sunrise-Knits", password: "wrong", command_id: "c1" },
    });
    await gw.answer({ status: "connecting", ssid: "Sunrise-Knits" });
    expect(screen.getByText("Gateway is connecting to Sunrise-Knits…")).toBeTruthy();
    await gw.answer({ status: "auth_failed", ssid: "Sunrise-Knits" });
    expect(
      screen.getByText("Wrong password for Sunrise-Knits. Please check and try again."),
    ).toBeTruthy();
    expect(field().value).toBe("");

    fireEvent.change(field(), { target: { value: "sunrise-loom-24" } });
    await press("Connect");
    await act(async () => vi.advanceTimersByTime(45_000));
    expect(
      screen.getByText("No response yet. The gateway may need up to 60 seconds."),
    ).toBeTruthy();
    await press("Connect");
    expect(gw.sent.at(-1)?.data.command_id).toBe("c3");
    await gw.answer({ status: "connected", ssid: "Sunrise-Knits", ip: "192.168.1.40" });
    expect(screen.getByText("Connected to Sunrise-Knits · 192.168.1.40")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(1_499));
    expect(onFinished).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(onFinished).toHaveBeenCalledTimes(1);
    cleanup();
    expect(gw.stops.scan).toHaveBeenCalled();
    expect(gw.stops.connect).toHaveBeenCalled();
  });
});
