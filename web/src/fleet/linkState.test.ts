// @vitest-environment node
import { describe, expect, it } from "vitest";
import { MINUTE_MS } from "../runtime/time";
import { liveMachine, NOW } from "./fixtures";
import type { CarriedReading, LiveMachine } from "./liveMachine";
import {
  asOfText,
  DEFAULT_LINK_STATE,
  isLinkOffline,
  linkHeadline,
  linkStateOf,
  linkStatesByKey,
  offlineSinceText,
  type LinkStateInput,
} from "./linkState";
import {
  carriedLiveFields,
  carriedReplacesLive,
  heldPanelCards,
  heldPanels,
  isCarriedFresh,
  newestCarriedReading,
  readCarriedReadings,
  relayKey,
} from "./relay";
import { machineStatus } from "./status";

const reading = (overrides: Partial<CarriedReading> = {}): CarriedReading => ({
  helperUid: "GW2",
  atMs: NOW - 20_000,
  rpm: 141.6,
  state: 1,
  full: false,
  faults: 0,
  count: 4,
  target: 90,
  workerId: 0,
  ...overrides,
});

function link(machine: Partial<LiveMachine>, input: Partial<LinkStateInput> = {}) {
  const m = liveMachine(machine);
  return linkStateOf({
    machine: m,
    status: machineStatus(m, { nowMs: NOW }),
    nowMs: NOW,
    gatewayLastSeenMs: NOW - 10_000,
    gatewaysTotal: 2,
    gatewaysReachable: 1,
    shiftRunning: true,
    ...input,
  });
}

describe("linkStateOf", () => {
  const silent4 = { lastUpdate: NOW - 4 * MINUTE_MS };
  it.each([
    [
      "disabled",
      { disabled: true as const },
      {},
      ["disabled", "none", "Turned off in settings", "ok", true],
    ],
    [
      "never heard",
      { lastUpdate: 0 },
      {},
      ["never_seen", "unknown", "Never reported", "notice", true],
    ],
    [
      "held and offline",
      { ...silent4, dataHeld: true as const },
      {},
      ["offline", "paused", "Data on hold", "notice", true],
    ],
    [
      "held, never heard",
      { lastUpdate: 0, dataHeld: true as const },
      {},
      ["disconnected", "paused", "Data on hold", "notice", true],
    ],
    [
      "relayed while down",
      { ...silent4, carried: reading() },
      {},
      ["offline", "panel", "Live via nearby gateway", "notice", true],
    ],
    [
      "paused for update",
      { ...silent4, updateRole: "panel" },
      {},
      ["offline", "updating", "Paused for update", "notice", true],
    ],
    [
      "stopped, no shift",
      silent4,
      { shiftRunning: false },
      ["switched_off", "panel", "Switched off", "ok", true],
    ],
    [
      "silent 4 min, gateway fine",
      silent4,
      {},
      ["offline", "panel", "Machine offline", "notice", true],
    ],
    [
      "silent 4 min while running",
      { ...silent4, rpm: 120 },
      {},
      ["offline", "panel", "Machine offline", "alarm", true],
    ],
    [
      "gateway silent",
      { lastUpdate: NOW - 6 * MINUTE_MS },
      { gatewayLastSeenMs: NOW - 6 * MINUTE_MS },
      ["disconnected", "gateway", "Gateway offline", "warn", true],
    ],
    [
      "no gateway reachable",
      silent4,
      { gatewaysReachable: 0 },
      ["offline", "factory", "Gateway offline", "notice", true],
    ],
    [
      "gateway upload unknown",
      silent4,
      { gatewayLastSeenMs: undefined },
      ["offline", "unknown", "Machine offline", "notice", true],
    ],
    [
      "up from a relay",
      { carried: reading(), carriedLive: true as const },
      {},
      ["live", "none", "Live via nearby gateway", "notice", false],
    ],
    [
      "reporting late",
      { lastUpdate: NOW - 151_000 },
      {},
      ["patchy", "none", "Reporting late", "notice", false],
    ],
    ["reporting", {}, {}, ["live", "none", "Reporting", "ok", false]],
  ] as const)("%s", (_name, machine, input, [state, hop, headline, tone, isDown]) => {
    const result = link(machine, input);
    expect([result.state, result.hop, result.headline, result.tone, result.isDown]).toEqual([
      state,
      hop,
      headline,
      tone,
      isDown,
    ]);
  });

  it("explains a machine that fell silent while its gateway is fine", () => {
    const result = link({ lastUpdate: NOW - 4 * MINUTE_MS, rpm: 120, misses: 3 });
    expect(result.detail).toBe(
      "Its gateway is fine, so the problem is at this machine — its cable, its board or its power. It last answered at 2:26 PM. It was running when it went offline.",
    );
    expect(result).toMatchObject({
      lostWhileRunning: true,
      missedUploads: 4,
      panelMisses: 3,
      darkSinceMs: NOW - 4 * MINUTE_MS,
      silentMs: 4 * MINUTE_MS,
    });
  });

  it("names the gateway that stopped and leaves out panel misses", () => {
    const result = link(
      { lastUpdate: NOW - 6 * MINUTE_MS, misses: 2 },
      { gatewayLastSeenMs: NOW - 6 * MINUTE_MS },
    );
    expect(result.detail).toBe(
      "Hall A stopped uploading at 2:24 PM, so every machine under it is offline too. Check the gateway's power and network.",
    );
    expect(result.panelMisses).toBeNull();
    expect(
      link(
        { lastUpdate: NOW - 6 * MINUTE_MS, gatewayName: "" },
        { gatewayLastSeenMs: NOW - 6 * MINUTE_MS },
      ).detail,
    ).toMatch(/^Its gateway stopped uploading/);
  });

  it("says what the relay passes on while the machine is down", () => {
    const result = link({
      lastUpdate: NOW - 4 * MINUTE_MS,
      carried: reading(),
      carriedVia: "Hall B",
    });
    expect(result.detail).toBe(
      "Hall A cannot hear this machine, so Hall B is passing on its live readings. Running at 142 rpm, 20 seconds ago. Its shift figures and history fill in from the machine when Hall A hears it again.",
    );
    const viaGateway = link(
      {
        lastUpdate: NOW - 6 * MINUTE_MS,
        carried: reading({ rpm: 0, state: 2, atMs: NOW - 65_000 }),
      },
      { gatewayLastSeenMs: NOW - 6 * MINUTE_MS },
    );
    expect(viaGateway.detail).toMatch(
      /^GW2 is passing on this machine's live readings while Hall A is offline\. Inching, a minute ago\./,
    );
  });

  it("says what the relay passes on while the machine is up", () => {
    const up = link(
      { carried: reading(), carriedLive: true, carriedVia: "Hall B" },
      { gatewayLastSeenMs: NOW - 6 * MINUTE_MS },
    );
    expect(up.detail).toBe(
      "Hall A is offline, so Hall B is passing on everything from this machine: its live readings, minute-by-minute history, stops, rolls and worker sign-ins. Its figures and history fill in as usual.",
    );
    expect(up.panelMisses).toBeNull();
  });

  it("uses the update texts of the machine's role", () => {
    const result = link(
      { lastUpdate: NOW - 4 * MINUTE_MS, updateRole: "chip" },
      {
        updateTextOf: (role) => ({ headline: "Updating", detail: `Role ${role}` }),
      },
    );
    expect([result.headline, result.detail, result.panelMisses]).toEqual([
      "Updating",
      "Role chip",
      null,
    ]);
    expect(linkHeadline(result)).toBe("Updating");
  });

  it("writes the small texts", () => {
    const down = link({ lastUpdate: NOW - 4 * MINUTE_MS });
    expect(isLinkOffline(down)).toBe(true);
    expect(linkHeadline({ ...down, headline: "Live via nearby gateway" })).toBe("Machine offline");
    expect(linkHeadline(DEFAULT_LINK_STATE)).toBe("Machine offline");
    expect(asOfText(down, NOW)).toBe("as of 2:26 PM");
    expect(offlineSinceText(down, (ms) => `${ms / MINUTE_MS}m`, NOW)).toBe(
      "Offline since 2:26 PM · 4m",
    );
    expect(offlineSinceText(DEFAULT_LINK_STATE, String, NOW)).toBe("");
  });

  it("builds one state per machine key", () => {
    const machines = [
      liveMachine({ nodeId: "A" }),
      liveMachine({ nodeId: "B", lastUpdate: NOW - 4 * MINUTE_MS }),
    ];
    const states = linkStatesByKey({
      machines,
      statusOf: (m) => machineStatus(m, { nowMs: NOW }),
      nowMs: NOW,
      keyOf: (m) => m.nodeId,
      gatewayLastSeenMs: new Map([["GW1", NOW - 1000]]),
      gatewayUids: ["GW1"],
      gatewaysOnline: 1,
      shiftRunning: true,
    });
    expect([states.get("A")?.state, states.get("B")?.hop]).toEqual(["live", "panel"]);
  });
});

describe("relayed readings", () => {
  const processedAt = "2026-02-05T09:00:00.000Z";
  const guest = (overrides: Record<string, unknown> = {}) => ({
    uid: "n7",
    home: "gw1",
    pc0ae_online: true,
    data_ts: NOW - 5_000,
    carry: true,
    active_worker_id: 42,
    machine: { rpm: 120, machine_state: 1, fault_flags_now: 16, result1: 33, preset1: 100 },
    ...overrides,
  });

  it("reads the guests of a relaying gateway", () => {
    const readings = readCarriedReadings("GW2", {
      guests: [guest()],
      accepted_ingest_revision: 9,
      last_ingest_processed_at: processedAt,
    });
    expect(readings.get(relayKey(" GW1 ", "N7"))).toEqual({
      helperUid: "GW2",
      atMs: NOW - 5_000,
      rpm: 120,
      state: 1,
      full: true,
      faults: 16,
      count: 33,
      target: 100,
      workerId: 42,
      revision: 9,
    });
  });

  it.each([
    ["its own home", guest({ home: " gw2 " })],
    ["an offline panel", guest({ pc0ae_online: false })],
    ["no uid", guest({ uid: " " })],
    ["no time", guest({ data_ts: "soon" })],
    ["a negative speed", guest({ machine: { rpm: -1, machine_state: 1 } })],
    ["a fractional state", guest({ machine: { rpm: 1, machine_state: 1.5 } })],
  ])("ignores a guest with %s", (_name, entry) => {
    expect(readCarriedReadings("GW2", { guests: [entry] }).size).toBe(0);
  });

  it.each([
    ["milliseconds", NOW - 5_000],
    ["seconds", (NOW - 5_000) / 1000],
  ])("reads a data time in %s", (_, dataTs) => {
    const readings = readCarriedReadings("GW2", { guests: [guest({ data_ts: dataTs })] });
    expect(readings.get("GW1|N7")?.atMs).toBe(NOW - 5_000);
  });

  it("dates a reading after the processed time at the processed time and keeps the newest", () => {
    const readings = readCarriedReadings("GW2", {
      last_ingest_processed_at: processedAt,
      guests: [
        guest({ data_ts: NOW + 30_000 }),
        guest({ data_ts: NOW - 50_000, machine: { rpm: 1, machine_state: 0 } }),
      ],
    });
    expect(readings.get("GW1|N7")).toMatchObject({ atMs: NOW, rpm: 120 });
  });

  it.each([
    [179_000, true],
    [181_000, false],
    [-30_000, true],
    [-61_000, false],
  ])("a reading %i ms old is fresh: %s", (age, fresh) => {
    expect(isCarriedFresh(reading({ atMs: NOW - age }), NOW)).toBe(fresh);
  });

  it("picks the newest reading from other gateways and overlays it", () => {
    const maps = new Map([
      ["GW1", new Map([["GW1|N1", reading({ helperUid: "GW1", atMs: NOW })]])],
      ["GW2", new Map([["GW1|N1", reading({ helperUid: "GW2", atMs: NOW - 9_000 })]])],
      [
        "GW3",
        new Map([
          ["GW1|N1", reading({ helperUid: "GW3", atMs: NOW - 3_000, full: true, revision: 4 })],
        ]),
      ],
    ]);
    const newest = newestCarriedReading(maps, "gw1", "n1");
    expect(newest?.helperUid).toBe("GW3");
    const machine = liveMachine({ lastUpdate: (NOW - 60_000) / 1000 });
    expect(carriedReplacesLive(newest, machine)).toBe(true);
    expect(carriedReplacesLive(newest, { ...machine, dataHeld: true })).toBe(false);
    expect(carriedReplacesLive({ ...newest!, full: false }, machine)).toBe(false);
    expect(carriedLiveFields(newest!)).toMatchObject({
      online: true,
      lastSeenTs: NOW - 3_000,
      count1: 4,
      ingestRevision: 4,
      ingestRevisionFromRecord: true,
      carriedLive: true,
    });
  });

  it("turns held panels without data into placeholder cards", () => {
    const held = heldPanels({ slave_wipe_locks: { " n3 ": true, n1: 1, n9: false, n2: true } });
    expect([...held].sort()).toEqual(["N1", "N2", "N3"]);
    const cards = heldPanelCards("GW1", held, ["n1"], { n3: " Knitter 3 " });
    expect(
      cards.map((card) => [card.nodeId, card.machineName, card.heldCard, card.online]),
    ).toEqual([
      ["N2", undefined, true, false],
      ["N3", "Knitter 3", true, false],
    ]);
    expect(heldPanels({ slave_wipe_locks: ["x"] }).size).toBe(0);
  });
});
