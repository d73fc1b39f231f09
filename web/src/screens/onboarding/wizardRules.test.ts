import { describe, expect, it } from "vitest";
import {
  checkGatewayEntry,
  connectStatus,
  mergeLateProgress,
  namesToSave,
  stepBarFill,
} from "./wizardRules";

describe("the step bar", () => {
  it.each([
    [0, 0],
    [1, 0],
    [2, 25],
    [3, 50],
    [4, 75],
    [5, 100],
  ])("at step %i is filled to %i %%", (step, fill) => expect(stepBarFill(step)).toBe(fill));
});

describe("the gateway entry", () => {
  const label = "Check the label on your gateway - it should look like ZUVO-GTWY-A1B2C3";
  it.each([
    ["", { kind: "nothing" }],
    [" zuvo-gtwy- ", { kind: "nothing" }],
    ["ZUVO-GTWY-a1b2c3", { kind: "claim", label: "ZUVO-GTWY-A1B2C3" }],
    [" zuvo-gtwy-gws1a1 ", { kind: "claim", label: "ZUVO-GTWY-GWS1A1" }],
    ["ZUVO-GTWY-A1B2C", { kind: "refused", text: label }],
    ["ZUVO-GTWY-A1B2C3D", { kind: "refused", text: label }],
    ["GWS1A1", { kind: "refused", text: label }],
    ["zuvo-gtwy-gws2b2", { kind: "refused", text: "This gateway is already added" }],
  ])("%j gives %j", (typed, outcome) => {
    // The claims are kept as the cloud's registry ids.
    expect(checkGatewayEntry(typed, ["GWS2B2"])).toEqual(outcome);
  });
});

describe("the names typed for the panels", () => {
  const machines = [
    { gatewayId: "G", slaveUid: "P1", displayName: "P1", online: true },
    { gatewayId: "G", slaveUid: "P2", displayName: "Old name", online: true },
    { gatewayId: "G", slaveUid: "P3", displayName: "P3", online: false },
  ];
  it("keeps the trimmed names that change something", () => {
    expect(namesToSave(machines, { P1: "  Knitter 1 ", P2: "Old name", P3: "  " })).toEqual({
      names: { P1: "Knitter 1" },
    });
  });
  it("stops at a name typed for two panels, whatever its case", () => {
    expect(namesToSave(machines, { P1: "Knitter 1", P2: "x", P3: "knitter 1" })).toEqual({
      problem: '"knitter 1" is typed for two panels (P1 and P3). Each machine needs its own name.',
    });
  });
});

describe("the connect states", () => {
  it.each([
    [{ status: "connecting", ssid: "Home" }, "info", "Gateway is connecting to Home…", false],
    [
      { status: "connected", ssid: "Home", ip: "10.0.0.5" },
      "ok",
      "Connected to Home · 10.0.0.5",
      true,
    ],
    [{ status: "connected", ssid: "Home", ip: "" }, "ok", "Connected to Home", true],
    [
      { status: "auth_failed", ssid: "Home" },
      "err",
      "Wrong password for Home. Please check and try again.",
      true,
    ],
    [{ status: "not_found", ssid: "Home" }, "err", "Network Home not found or out of range.", true],
    [
      { status: "failed", ssid: "Home", reasonCode: "201" },
      "err",
      "Connection failed (code 201).",
      true,
    ],
    [{ status: "failed", ssid: "Home", reasonCode: "" }, "err", "Connection failed.", true],
  ] as const)("%j shows %s %s", (state, tone, text, final) => {
    expect(connectStatus(state)).toEqual({ tone, text, final });
  });
});

describe("a late progress load", () => {
  it("adds the claims found, keeps what was done since and fills only empty names", () => {
    expect(
      mergeLateProgress(
        { claimed: ["G1"], wifiDone: { G1: true }, displayName: "Asha", factoryName: "" },
        {
          step: 4,
          claimed: ["G1", "G2"],
          wifiDone: { G1: false, G2: true },
          displayName: "Someone",
          factoryName: "Sunrise",
          phone: "",
        },
      ),
    ).toEqual({
      claimed: ["G1", "G2"],
      wifiDone: { G1: true, G2: true },
      displayName: "Asha",
      factoryName: "Sunrise",
    });
  });
});
