import { describe, expect, it, vi } from "vitest";
import type { DocumentDelivery, DocumentListener, Fields } from "../../runtime/documents";
import {
  fetchOnboardingMachines,
  readScannedNetworks,
  requestGatewayClaim,
  saveOnboardingMachineNames,
  watchWifiConnectResult,
  watchWifiScanResults,
  type ConnectState,
} from "./onboardingCloud";

/** A listener the test feeds by hand. */
function fakeListener() {
  let next: ((d: DocumentDelivery) => void) | null = null;
  const paths: string[] = [];
  const stop = vi.fn();
  const listen: DocumentListener = (path, onNext) => {
    paths.push(path);
    next = onNext;
    return stop;
  };
  const deliver = (data: Fields | null) =>
    next?.({ data, exists: data !== null, fromCache: false });
  return { listen, deliver, paths, stop };
}

describe("claiming a gateway", () => {
  it.each([
    [
      { results: [{ status: "refused", reason: "already_claimed" }] },
      "That gateway is already claimed by a factory.",
    ],
    [{ results: [{ status: "refused", reason: "over_quota" }] }, "over_quota"],
    [{ results: [{ status: "refused" }] }, "Could not claim this gateway"],
  ])("a refusal %j fails with %s", async (reply, text) => {
    await expect(requestGatewayClaim(["ZUVO-GTWY-ABC123"], async () => reply)).rejects.toThrow(
      text,
    );
  });

  it("answers the registry id the cloud stored", async () => {
    const call = vi.fn(async () => ({ results: [{ status: "claimed", gateway_id: "GWS1A1" }] }));
    expect(await requestGatewayClaim(["ZUVO-GTWY-GWS1A1"], call)).toBe("GWS1A1");
    expect(call).toHaveBeenCalledWith("claimGateways", { gateway_ids: ["ZUVO-GTWY-GWS1A1"] });
  });
});

describe("scanned networks", () => {
  it("drops nameless entries, fills the strength, reads the secure rule and sorts strongest first", () => {
    expect(
      readScannedNetworks([
        { ssid: "Open", rssi: -70, secure: false },
        { ssid: "", rssi: -10 },
        { rssi: -20 },
        { ssid: "Auth0", rssi: -40, auth: 0 },
        { ssid: "NoRssi" },
        { ssid: "Home", rssi: -50, auth: 3 },
      ]),
    ).toEqual([
      { ssid: "Auth0", rssi: -40, secure: false },
      { ssid: "Home", rssi: -50, secure: true },
      { ssid: "Open", rssi: -70, secure: false },
      { ssid: "NoRssi", rssi: -100, secure: true },
    ]);
  });

  it("reports only complete scans", () => {
    const feed = fakeListener();
    const seen: unknown[] = [];
    watchWifiScanResults("GWS1A1", (n) => seen.push(n), feed.listen);
    expect(feed.paths).toEqual(["device_telemetry/GWS1A1/commands/wifi_results"]);
    feed.deliver({ status: "scanning", networks: [{ ssid: "A", rssi: -1 }] });
    feed.deliver(null);
    feed.deliver({ status: "scan_complete", networks: [{ ssid: "A", rssi: -1 }] });
    expect(seen).toEqual([[{ ssid: "A", rssi: -1, secure: true }]]);
  });
});

describe("following a connect", () => {
  it.each<[Fields, ConnectState | null]>([
    [{ status: "connecting" }, { status: "connecting", ssid: "Home" }],
    [
      { status: "connected", ip: "10.0.0.9", ssid: "Home-5G" },
      { status: "connected", ssid: "Home-5G", ip: "10.0.0.9" },
    ],
    [{ status: "auth_failed" }, { status: "auth_failed", ssid: "Home" }],
    [{ status: "not_found" }, { status: "not_found", ssid: "Home" }],
    [
      { status: "failed", reason_code: 15 },
      { status: "failed", ssid: "Home", reasonCode: "15" },
    ],
    [{ status: "rebooting" }, null],
  ])("after the first delivery, %j reports %j", (data, state) => {
    const feed = fakeListener();
    const seen: ConnectState[] = [];
    watchWifiConnectResult("GWS1A1", "Home", "c2", (s) => seen.push(s), feed.listen);
    feed.deliver({ status: "connected", ssid: "Old", command_id: "c1" });
    feed.deliver({ ...data, command_id: "c2" });
    expect(seen).toEqual(state ? [state] : []);
  });

  it("drops another command's answer and everything after stopping", () => {
    const feed = fakeListener();
    const seen: ConnectState[] = [];
    const stop = watchWifiConnectResult("G", "Home", "c2", (s) => seen.push(s), feed.listen);
    feed.deliver(null);
    feed.deliver({ status: "auth_failed", command_id: "c1" });
    feed.deliver({ status: "connecting", command_id: "c2" });
    stop();
    feed.deliver({ status: "connected", command_id: "c2" });
    expect(seen).toEqual([{ status: "connecting", ssid: "Home" }]);
    expect(feed.stop).toHaveBeenCalled();
  });
});

describe("the machines heard", () => {
  it("reads the preview and fails a refused one with its sentence", async () => {
    const reply = (status: number, body: unknown) => async () =>
      new Response(JSON.stringify(body), { status });
    expect(
      await fetchOnboardingMachines(
        reply(200, {
          ok: true,
          machines: [
            { gateway_uid: "GWS1A1", slave_uid: "P1", display_name: "", online: "yes" },
            { gateway_uid: "GWS1A1", slave_uid: "P2", display_name: "Knitter", online: true },
            { display_name: "nobody" },
          ],
        }),
      ),
    ).toEqual([
      { gatewayId: "GWS1A1", slaveUid: "P1", displayName: "P1", online: false },
      { gatewayId: "GWS1A1", slaveUid: "P2", displayName: "Knitter", online: true },
    ]);
    await expect(fetchOnboardingMachines(reply(503, {}))).rejects.toThrow(
      "Machines could not be read yet.",
    );
  });
});

describe("saving machine names", () => {
  const names = (n: number) =>
    Object.fromEntries(Array.from({ length: n }, (_, i) => [`P${i}`, `Knitter ${i}`]));

  it("sends 250 names in batches of 100, 100 and 50", async () => {
    const registry = vi.fn(async () => ({ results: [] }));
    const call = vi.fn(async () => ({}));
    expect(await saveOnboardingMachineNames("F1", names(250), { registry, call })).toBeNull();
    const sizes = registry.mock.calls.map((c) => (c as unknown[])[2] as { items: unknown[] });
    expect(sizes.map((s) => s.items.length)).toEqual([100, 100, 50]);
    expect(call).not.toHaveBeenCalled();
  });

  it("puts waiting-no-more names aside, skips assigned ones and keeps the first other problem", async () => {
    const registry = vi.fn(async () => ({
      results: [
        { slave_uid: "P0", ok: true },
        { slave_uid: "P1", ok: false, error: "This panel is No Longer Waiting for a machine." },
        { slave_uid: "P2", ok: false, error: "The panel is already assigned." },
        { slave_uid: "P3", ok: false, error: "A machine name can have at most 40 characters." },
        { slave_uid: "P4", ok: false },
      ],
    }));
    const call = vi.fn(async () => ({}));
    expect(await saveOnboardingMachineNames("F1", names(5), { registry, call })).toBe(
      "P3: A machine name can have at most 40 characters.",
    );
    expect(call).toHaveBeenCalledWith("saveOnboardingMachineLabels", {
      labels: { P1: "Knitter 1" },
    });
  });

  it("puts every name aside when a batch fails or there is no factory, and fails with the label store", async () => {
    const call = vi.fn(async () => ({}));
    const failing = vi.fn(async () => {
      throw new Error("offline");
    });
    expect(
      await saveOnboardingMachineNames("F1", names(2), { registry: failing, call }),
    ).toBeNull();
    expect(await saveOnboardingMachineNames("", names(1), { registry: failing, call })).toBeNull();
    expect(call.mock.calls.map((c) => (c as unknown[])[1])).toEqual([
      { labels: { P0: "Knitter 0", P1: "Knitter 1" } },
      { labels: { P0: "Knitter 0" } },
    ]);
    const refusing = async () => {
      throw new Error("One of these panels is not on your gateways.");
    };
    await expect(
      saveOnboardingMachineNames("", names(1), { registry: failing, call: refusing }),
    ).rejects.toThrow("not on your gateways");
    expect(await saveOnboardingMachineNames("F1", {}, { registry: failing, call })).toBeNull();
  });
});
