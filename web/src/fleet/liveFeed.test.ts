import { describe, expect, it } from "vitest";
import { projectGatewayRecord } from "./gatewayProjection";
import { createLiveFleetAssembler, type FleetInputs } from "./liveFleet";
import { applyProjection, type GatewayState, LiveFleetStore } from "./liveFleetStore";
import { feed, fakeSources, GTS, record, running } from "./liveFixtures";
import { decorationContext, mergeLiveEntry } from "./liveMerge";
import { parseFastFeed, parseRecordMachines } from "./liveParsers";
import { machineStatus } from "./status";

const G = "GW-A";

function machineOf(doc: Record<string, unknown>, node = "N1") {
  const machine = parseRecordMachines(G, doc).get(node);
  if (!machine) throw new Error("no machine");
  return machine;
}

function feedEntry(raw: unknown[], health: unknown, revision = 41) {
  return parseFastFeed(
    G,
    { t: GTS, accepted_ingest_revision: revision, m: { N1: raw }, health: { N1: health } },
    GTS,
  ).get(`${G}_N1`);
}

const healthy = (quality: string, running: boolean) => ({
  schema_version: 1,
  accepted_ingest_revision: 41,
  accepted_revision: 41,
  rpm_quality: quality,
  operational_state_eligible: true,
  operational_running: running,
});

describe("record parsing", () => {
  it("reads the local cloud's record into a live machine", () => {
    expect(machineOf(record(41, { N1: running }))).toMatchInlineSnapshot(`
      {
        "bootCount": 4,
        "bootReason": "power_on",
        "completedRolls": 3,
        "count1": 420,
        "faults": 0,
        "firmwareVersion": "3.4.1",
        "gatewayName": "GW-A",
        "gatewayUid": "GW-A",
        "ingestRevision": 41,
        "ingestRevisionFromRecord": true,
        "lastRealWorkerMs": 1770282205000,
        "lastSeenTs": 1770282207000,
        "lastUpdate": 1770282205000,
        "liveOperatorIdKnown": true,
        "misses": 0,
        "nodeId": "N1",
        "online": true,
        "operatorId": 7,
        "panelSerial": 1201,
        "productKey": "ch_panel",
        "pulseSeen": true,
        "recorder": true,
        "rpm": 24.6,
        "rssi": -61,
        "shiftA": 1500,
        "shiftB": 600,
        "shiftC": 0,
        "speedMeasurement": {
          "measurementSchemaVersion": 1,
          "operationalRuleVersion": 2,
          "operationalRunning": true,
          "operationalStateEligible": true,
          "rpmQuality": "measured",
          "sensorObservationEligible": true,
        },
        "speedMeasurementIngestRevision": 41,
        "starting": false,
        "state": 1,
        "target1": 1200,
        "totalCount": 90420,
        "uptime": 5000,
        "widCloudCapable": true,
        "workerSinceMs": 1770278605000,
        "workerStampId": 7,
      }
    `);
  });

  it.each([
    ["quality of this revision", 41, 24.6, undefined],
    ["quality of another revision", 40, null, true],
  ])("%s", (_label, qualityRevision, rpm, fenced) => {
    const doc = record(41, { N1: running });
    const entry = (doc.machines as Record<string, Record<string, Record<string, unknown>>>).N1;
    entry.quality.accepted_ingest_revision = qualityRevision;
    const machine = machineOf(doc);
    expect(machine.rpm).toBe(rpm);
    expect(machine.speedMeasurementFenced).toBe(fenced);
    expect(machineStatus(machine, { nowMs: GTS + 41 * 5000 })).toBe(fenced ? "unknown" : "running");
  });

  it.each([
    ["numbers", { shift_a: 1500, shift_b: 0, shift_c: 35 }, [1500, 0, 35]],
    ["anything else", { shift_a: "1500", shift_b: null, shift_c: true }, []],
    ["nothing sent", {}, []],
  ])("reads the panel's own shift counters: %s", (_label, counts, shown) => {
    const doc = record(41, { N1: running });
    const panel = (doc.slaves as Record<string, Record<string, Record<string, unknown>>>).N1;
    for (const wire of ["shift_a", "shift_b", "shift_c"]) delete panel.machine[wire];
    Object.assign(panel.machine, counts);
    const { shiftA, shiftB, shiftC } = machineOf(doc);
    expect([shiftA, shiftB, shiftC]).toEqual([0, 1, 2].map((position) => shown[position]));
  });

  it("counts rolls from d3 only in the older layout", () => {
    const older = { accepted_ingest_revision: 2, machines: { N1: { d0: 20, d3: 5 } } };
    const newer = { accepted_ingest_revision: 2, machines: { N1: { d0: 20, d3: 5, d4: 1 } } };
    expect(machineOf(older).completedRolls).toBe(5);
    expect(machineOf(newer).completedRolls).toBeUndefined();
  });
});

describe("fast feed over the record", () => {
  const base = () => machineOf(record(41, { N1: running }));
  it.each([
    ["measured", healthy("measured", true), 123.4, "measured", true],
    ["signal_only", healthy("signal_only", false), null, "signal_only", false],
    [
      "health of an older revision",
      { ...healthy("measured", true), accepted_ingest_revision: 40 },
      null,
      undefined,
      undefined,
    ],
    ["no health", undefined, null, undefined, undefined],
  ])("%s", (_label, health, rpm, quality, runningNow) => {
    const merged = mergeLiveEntry(base(), feedEntry([1234, 430, 1, 0, 1, 0], health));
    expect(merged.rpm).toBe(rpm);
    expect(merged.speedMeasurement?.rpmQuality).toBe(quality);
    expect(merged.speedMeasurement?.operationalRunning).toBe(runningNow);
    expect(merged.count1).toBe(430);
    expect(merged.ingestRevisionFromRecord).toBeUndefined();
  });

  it("keeps the record when the feed's speed revision is older", () => {
    const record = base();
    expect(
      mergeLiveEntry(record, feedEntry([1234, 430, 1, 0, 1, 0], healthy("measured", true), 40)),
    ).toBe(record);
  });

  it.each([
    ["12000 clears the operator", 12000, undefined, false],
    ["0 means nobody", 0, 0, true],
    ["9 signs worker 9 in", 9, 9, true],
  ])("operator position 7: %s", (_label, position, operatorId, known) => {
    const merged = mergeLiveEntry(
      base(),
      feedEntry([200, 1, 1, 0, 1, 0, 0, position], healthy("measured", true)),
    );
    expect(merged.operatorId).toBe(operatorId);
    expect(merged.liveOperatorIdKnown).toBe(known);
  });

  it("skips entries shorter than five and finds health case-insensitively", () => {
    const table = parseFastFeed(
      G,
      {
        t: GTS,
        accepted_ingest_revision: 41,
        m: { n1: [200, 1, 1, 0, 1], N2: [200, 1, 1] },
        health: { N1: healthy("measured", true) },
      },
      GTS,
    );
    expect([...table.keys()]).toEqual([`${G}_n1`, `${G}_n1`.toLowerCase()]);
    expect(table.get(`${G}_n1`)?.speedMeasurement?.rpmQuality).toBe("measured");
  });
});

function inputs(
  gateways: Map<string, GatewayState>,
  settings: Record<string, unknown> = {},
  users = [...gateways.keys()],
): FleetInputs {
  return {
    enabledGateways: [...gateways.keys()],
    userGateways: users,
    gateways,
    errors: new Map(),
    serverTimeSeenMs: null,
    context: decorationContext(settings, [
      { worker_id: 7, name: " Asha " },
      { worker_id: 12, name: "Ravi" },
    ]),
    nowMs: GTS + 41 * 5000,
    updateNowMs: GTS + 41 * 5000,
  };
}

function stateFrom(gatewayUid: string, doc: Record<string, unknown>): GatewayState {
  const store = new LiveFleetStore(
    [gatewayUid],
    fakeSources(),
    () => GTS,
    () => undefined,
  );
  const state = store.gateways.get(gatewayUid)!;
  applyProjection(state, projectGatewayRecord(gatewayUid, doc), false, false);
  return state;
}

describe("decoration", () => {
  it("names, roster names, held placeholders and the operator fallback", () => {
    const doc = record(41, { N1: { ...running, worker: 12000 }, N2: running }, undefined, {
      slave_wipe_locks: { n9: true },
    });
    const state = stateFrom(G, doc);
    const fleet = createLiveFleetAssembler()(
      inputs(new Map([[G, state]]), {
        renamed_nodes: { N2: "Jersey 2" },
        renamed_gateways: { [G]: "Hall A" },
        current_operators: { N1: 12 },
        disabled_nodes: [`${G}_N2`],
      }),
    );
    const byNode = Object.fromEntries(fleet.machines.map((m) => [m.nodeId, m]));
    expect(byNode.N1.operatorId).toBe(12);
    expect(byNode.N1.operatorName).toBe("Ravi");
    expect(byNode.N2).toMatchObject({
      machineName: "Jersey 2",
      gatewayName: "Hall A",
      operatorName: "Asha",
      disabled: true,
    });
    expect(byNode.N9).toMatchObject({
      heldCard: true,
      dataHeld: true,
      rpm: null,
      count1: null,
      gatewayName: "Hall A",
    });
    expect(fleet.machines.map((m) => m.nodeId)).toEqual(["N2", "N1", "N9"]);
  });

  it.each([
    ["its node id", "N9"],
    ["its live key", `${G}_N9`],
  ])("marks a held placeholder card disabled by %s", (_, listed) => {
    const doc = record(41, { N1: running }, undefined, { slave_wipe_locks: { n9: true } });
    const fleet = createLiveFleetAssembler()(
      inputs(new Map([[G, stateFrom(G, doc)]]), { disabled_nodes: [listed] }),
    );
    const held = fleet.machines.find((m) => m.nodeId === "N9");
    expect(held).toMatchObject({ heldCard: true, disabled: true });
    expect(fleet.machines.find((m) => m.nodeId === "N1")?.disabled).toBeUndefined();
  });

  it("uses no fallback operator while another gateway of the user is not known", () => {
    const state = stateFrom(G, record(41, { N1: { ...running, worker: 12000 } }));
    const fleet = createLiveFleetAssembler()(
      inputs(new Map([[G, state]]), { current_operators: { N1: 12 } }, [G, "GW-OFF"]),
    );
    expect(fleet.machines[0].operatorId).toBeUndefined();
  });

  it("an update of one gateway keeps the machine records of the others", () => {
    const sources = fakeSources();
    const store = new LiveFleetStore(
      ["GW-A", "GW-B"],
      sources,
      () => GTS + 400_000,
      () => undefined,
    );
    const assemble = createLiveFleetAssembler();
    const fleetNow = () =>
      assemble({
        ...inputs(store.gateways),
        errors: store.errors,
        serverTimeSeenMs: store.serverTimeSeenMs,
      });
    for (const gw of ["GW-A", "GW-B"]) {
      sources.current(gw, "record")!.deliver(record(41, { N1: running, N2: running }), false);
      sources.current(gw, "feed")!.deliver(feed(41, { N1: running, N2: running }), false);
    }
    const before = fleetNow();
    sources
      .current("GW-A", "feed")!
      .deliver(feed(42, { N1: { ...running, count1: 421 }, N2: running }), false);
    const after = fleetNow();
    const bMachines = (f: typeof before) => f.machines.filter((m) => m.gatewayUid === "GW-B");
    expect(bMachines(after)).toHaveLength(2);
    bMachines(after).forEach((m, i) => expect(m).toBe(bMachines(before)[i]));
    const a1 = (f: typeof before) =>
      f.machines.find((m) => m.gatewayUid === "GW-A" && m.nodeId === "N1")!;
    expect(a1(after)).not.toBe(a1(before));
    expect(a1(after).count1).toBe(421);
    sources
      .current("GW-A", "feed")!
      .deliver(feed(42, { N1: { ...running, count1: 421 }, N2: running }), false);
    expect(fleetNow().machines).toBe(after.machines);
  });
});

describe("firmware updates in the fleet", () => {
  it("a panel being updated gets its role; a silent gateway's running update counts as paused", () => {
    const now = GTS + 41 * 5000;
    const update_notice = {
      v: 1,
      batch_id: "b1",
      updated_ms: now - 60_000,
      entries: { a: { part: "panel", phase: "updating", uids: ["N1"] } },
    };
    const live = stateFrom(
      "GW-A",
      record(41, { N1: running, N2: running }, now, { update_notice }),
    );
    const silent = stateFrom("GW-B", record(41, { N1: running }, now - 400_000, { update_notice }));
    const fleet = createLiveFleetAssembler()(
      inputs(
        new Map([
          ["GW-A", live],
          ["GW-B", silent],
        ]),
      ),
    );
    const role = (gw: string, node: string) =>
      fleet.machines.find((m) => m.gatewayUid === gw && m.nodeId === node)?.updateRole;
    expect([role("GW-A", "N1"), role("GW-A", "N2"), role("GW-B", "N1")]).toEqual([
      "panel",
      undefined,
      "panel",
    ]);
    expect(fleet.updateNotices.map((n) => n.gatewayUid)).toEqual(["GW-A", "GW-B"]);
    expect(fleet.updatePausedSinceMs).toBe(now - 400_000);
    expect(fleet.updatePausedGateways).toBe(1);
    expect(fleet.gatewaysOnline).toBe(1);
  });
});

describe("projection", () => {
  it("late data, note marks and held panels", () => {
    const doc = record(41, {}, undefined, {
      late_data_at_ms: 123,
      slave_wipe_locks: { b2: { status: "fencing" }, a1: true, c3: false },
      note_marks: {
        N1: { f: { n: 2, from: 10 }, s: { n: 0, from: 1 } },
        N2: { f: { n: 1, from: "x" } },
        N3: { s: { n: 4, from: 5, q: true } },
      },
    });
    const projection = projectGatewayRecord(G, doc);
    expect([...projection.heldPanels].sort()).toEqual(["A1", "B2"]);
    expect(projection.lateData).toMatchObject({ atMs: 123, current: false, fromBoard: false });
    expect(projection.noteMarks).toEqual({
      N1: { f: { n: 2, from: 10 } },
      N3: { s: { n: 4, from: 5, q: true } },
    });
    expect(projectGatewayRecord(G, { ...doc, note_marks: 7 }).noteMarks).toEqual({});
    expect(projectGatewayRecord(G, { ...doc, note_marks: undefined }).noteMarks).toBeUndefined();
    expect(
      projectGatewayRecord(G, { ...doc, slave_wipe_locks: { b2: { status: "fencing" } } }).lateData
        .current,
    ).toBe(true);
  });
});

describe("a record delivered again", () => {
  const notice = (phase: string) => ({
    v: 1,
    batch_id: "b1",
    updated_ms: GTS,
    entries: { a: { part: "panel", phase, uids: ["N1"] } },
  });
  const doc = (phase: string, locks: Record<string, unknown>) =>
    record(41, { N1: running, N2: running }, undefined, {
      update_notice: notice(phase),
      slave_wipe_locks: locks,
    });

  it("keeps the held panels, the update notice and the machines while they are equal", () => {
    const state = stateFrom(G, doc("updating", { n9: true, n8: true }));
    const assemble = createLiveFleetAssembler();
    const first = assemble(inputs(new Map([[G, state]])));
    const held = state.heldPanels;
    const stored = state.updateNotice;
    // The same content in another order and under new identities.
    applyProjection(
      state,
      projectGatewayRecord(G, doc("updating", { n8: 1, n9: true })),
      false,
      false,
    );
    expect(state.heldPanels).toBe(held);
    expect(state.updateNotice).toBe(stored);
    const again = assemble(inputs(new Map([[G, state]])));
    expect(again.machines).toBe(first.machines);
    expect(again.updateNotices[0]).toBe(first.updateNotices[0]);
  });

  it("shows a changed held panel or update notice", () => {
    const state = stateFrom(G, doc("updating", { n9: true }));
    const assemble = createLiveFleetAssembler();
    const first = assemble(inputs(new Map([[G, state]])));
    applyProjection(state, projectGatewayRecord(G, doc("done", { n7: true })), false, false);
    expect([...state.heldPanels]).toEqual(["N7"]);
    const next = assemble(inputs(new Map([[G, state]])));
    expect(next.machines.map((m) => m.nodeId)).toEqual(["N1", "N2", "N7"]);
    expect(next.updateNotices[0]).not.toEqual(first.updateNotices[0]);
  });
});
