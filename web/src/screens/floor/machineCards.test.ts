// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import { linkStatesByKey } from "../../fleet/linkState";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import { machineStatus, statusesByKey } from "../../fleet/status";
import { emptyRunClock, settleClock, type RunClock } from "../../production/runClock";
import { MINUTE_MS } from "../../runtime/time";
import { seenAt } from "./machineCardFigures";
import { buildMachineCard, type MachineCardsInput } from "./machineCards";

const SHIFT_START = NOW - 120 * MINUTE_MS;
const KEY = "GW1_N1";

function card(
  o: Partial<LiveMachine>,
  extra: Partial<MachineCardsInput> = {},
  shiftRunning = true,
) {
  const machine = liveMachine({
    machineName: "Knit 1",
    count1: 450,
    target1: 1200,
    totalCount: 98_765,
    ...o,
  });
  const links = linkStatesByKey({
    machines: [machine],
    statusOf: (m) => machineStatus(m, { nowMs: NOW }),
    nowMs: NOW,
    keyOf: machineKey,
    gatewayLastSeenMs: new Map([["GW1", NOW - 5_000]]),
    gatewayUids: ["GW1"],
    gatewaysOnline: 1,
    shiftRunning,
  });
  const input: MachineCardsInput = {
    selectedKey: null,
    nowMs: NOW,
    shiftStartMs: SHIFT_START,
    shiftClocks: new Map(),
    clocksLoading: false,
    links,
    statusByKey: statusesByKey([machine], extra.nowMs ?? NOW),
    pins: new Set(),
    dragKey: null,
    orderAssignments: new Map(),
    sensorKeys: new Set(),
    select: vi.fn(),
    press: vi.fn(),
    togglePin: vi.fn(),
    rename: vi.fn(),
    ...extra,
  };
  return { model: buildMachineCard(machine, input), input };
}

const clock = (o: Partial<RunClock> = {}) =>
  new Map([
    [
      KEY,
      settleClock({
        ...emptyRunClock(),
        runMs: 90 * MINUTE_MS,
        stopMs: 30 * MINUTE_MS,
        anchorMs: NOW,
        ...o,
      }),
    ],
  ]);
const running = { rpm: 142.5, state: 1 };

describe("machine card words", () => {
  it("names the faults in the pill and its title", () => {
    const { model } = card({ faults: 1 | 2 | 4 });
    expect([model.status, model.pillText, model.pillTitle, model.statusInk]).toEqual([
      "Fault",
      "Fault · Top IRO +2",
      "Fault: Top IRO, Bottom IRO, Needle Detector",
      "var(--off)",
    ]);
    expect([model.accent_glow, model.accent_strength]).toEqual([
      "radial-gradient(circle 185px at 100% 0%,var(--off),transparent 72%)",
      0.42,
    ]);
    expect(model.cardBg).toContain("rgba(248,113,113,.07)");
  });

  it("pulses the dot and inks the speed only while running", () => {
    const { model } = card(running);
    expect([model.rpm, model.rpm_ink, model.dot_anim, model.pillText]).toEqual([
      "142.5",
      "var(--ink)",
      "zuvoPulse 2.6s ease-in-out infinite",
      "Running",
    ]);
    expect(card({}).model.dot_anim).toBe("none");
  });

  it.each<[string, Partial<LiveMachine>, string, string, string, string]>([
    [
      "a worker",
      { operatorId: 7, operatorName: "Asha" },
      "W0007 · Asha",
      "var(--ink2)",
      "badge",
      "Knit 1 · Worker W0007 · Asha",
    ],
    [
      "no worker",
      { operatorId: 0 },
      "No worker signed in",
      "var(--ink3)",
      "person_off",
      "Knit 1 · No worker signed in",
    ],
    [
      "the demo worker",
      { operatorId: 999, workerSinceMs: NOW - 90 * MINUTE_MS },
      "W0999 · for 1 hour",
      "var(--ind)",
      "badge",
      "Knit 1 · Worker W0999\nNobody's hours are being recorded while Demo Worker 999 is in the panel.",
    ],
    [
      "a held card",
      { heldCard: true, dataHeld: true, operatorId: 7, lastUpdate: NOW - 10 * MINUTE_MS },
      "—",
      "var(--ink3)",
      "badge",
      "Knit 1 · Data on hold",
    ],
  ])("worker line with %s", (_, o, worker, ink, icon, title) => {
    const { model } = card(o);
    expect([model.worker, model.workerInk, model.workerIcon, model.cardTitle]).toEqual([
      worker,
      ink,
      icon,
      title,
    ]);
  });

  it("pins by node id and keeps pin and rename clicks off the card", () => {
    const pinned = card({}, { pins: new Set(["N1"]) });
    expect(pinned.model).toMatchObject({
      pinned: true,
      pinIcon: "keep",
      pinOpacity: 1,
      dragGroup: "pinned",
      pinTitle: "Unpin Knit 1 — it will drop back into the normal order",
    });
    const stop = vi.fn();
    pinned.model.onPin({ stopPropagation: stop });
    pinned.model.onRename({ stopPropagation: stop });
    expect(stop).toHaveBeenCalledTimes(2);
    expect(pinned.input.togglePin).toHaveBeenCalledWith("N1");
    expect(pinned.input.rename).toHaveBeenCalledWith(KEY);
    expect(pinned.input.select).not.toHaveBeenCalled();
    expect(card({}).model).toMatchObject({
      pinned: false,
      pinIcon: "keep_off",
      pinInk: "var(--ink3)",
      pinOpacity: 0.45,
    });
  });

  it("shows the order chip, the sensor warning and the selection", () => {
    const { model } = card(
      {},
      {
        orderAssignments: new Map([["N1", { name: "Navy rib" }]]),
        sensorKeys: new Set([KEY]),
        selectedKey: KEY,
        dragKey: KEY,
      },
    );
    expect(model).toMatchObject({
      hasOrder: true,
      order: "On order · Navy rib",
      orderTitle: "Knit 1 is counting for Navy rib",
      rpmLabel: "CHECK SENSOR",
      rpmLabelInk: "var(--stop)",
      shadow: "var(--sh-in)",
      dragging: true,
    });
  });
});

describe("machine card shift figures", () => {
  it("shows nothing for a machine silent since before the shift began", () => {
    const { model } = card({ lastUpdate: SHIFT_START - 5 * MINUTE_MS }, { shiftClocks: clock() });
    expect([model.counter, model.set, model.eff, model.roll]).toEqual(["—", "—", "—", "—"]);
    expect([model.effTitle, model.rollTitle, model.countsTitle]).toEqual(
      Array(3).fill("No data this shift"),
    );
    expect([model.eff_w, model.roll_w, model.opacity, model.hatched]).toEqual([
      "0%",
      "0%",
      ".62",
      true,
    ]);
  });

  it("grades a measured clock and explains it", () => {
    const { model } = card(running, { shiftClocks: clock() });
    expect([model.eff, model.eff_w, model.eff_ink]).toEqual(["75%", "75.0%", "var(--cy)"]);
    expect(model.effTitle).toBe("Run 01:30 / 02:00 · Medium run time");
  });

  it("does not grade a clock measured for less than half its time", () => {
    const { model } = card(running, { shiftClocks: clock({ offlineMs: 200 * MINUTE_MS }) });
    expect([model.eff, model.eff_ink, model.eff_fill]).toEqual([
      "75%",
      "var(--ink3)",
      "var(--ink3)",
    ]);
    expect(model.effTitle).toBe(
      "Run 01:30 / 02:00 · Not enough of the shift measured to grade this · based on 2h 00m of 5h 20m",
    );
  });

  it.each<[string, boolean, string, boolean]>([
    ["while clocks load", true, "Loading shift data…", true],
    ["after they loaded", false, "No data this shift", false],
  ])("without a clock %s", (_, loading, title, skeleton) => {
    const { model } = card(running, { clocksLoading: loading });
    expect([model.eff, model.effTitle, model.effLoading]).toEqual(["—", title, skeleton]);
  });

  it.each<[string, Partial<LiveMachine>, string, string, string]>([
    ["a roll on its way", { count1: 450 }, "38%", "37.5%", "450 / 1,200 · 750 remaining"],
    ["a roll just begun", { count1: 3 }, "0%", "2.0%", "3 / 1,200 · 1,197 remaining"],
    ["no set value", { target1: 0 }, "—", "0%", "No set value on the panel yet"],
  ])("roll with %s", (_, o, roll, width, title) => {
    const { model } = card({ ...running, ...o });
    expect([model.roll, model.roll_w, model.rollTitle]).toEqual([roll, width, title]);
  });

  it("keeps the last figures of a machine gone offline during the shift", () => {
    const lastUpdate = NOW - 10 * MINUTE_MS;
    const { model } = card(
      { ...running, lastUpdate },
      { shiftClocks: clock({ anchorMs: lastUpdate }) },
    );
    const seen = seenAt(model.seenClock, NOW);
    expect([model.counter, model.roll, model.eff_ink, seen.seenLabel, seen.seen_ink]).toEqual([
      "—",
      "—",
      "var(--ink3)",
      "OFFLINE SINCE",
      "var(--off)",
    ]);
    expect(model.rollTitle).toMatch(
      /^Was 450 \/ 1,200, as of \d{1,2}:\d\d [AP]M\. No finish time while the machine is not reporting\.$/,
    );
    expect(model.countsTitle).toMatch(/^Last known as of .*: total counter 98,765\.$/);
    expect(seen.seenTitle).toMatch(/^Offline since .*, last heard 10m ago\. Its gateway is fine/);
    expect(model.effTitle).toMatch(/^Run 01:30 \/ 02:00 · .* · as of \d{1,2}:\d\d [AP]M$/);
  });

  it.each<[string, Partial<LiveMachine>, string, string, string]>([
    [
      "a fresh reading",
      { lastUpdate: NOW - 5_000 },
      "5s",
      "Last heard from this machine 5s ago",
      "var(--ink2)",
    ],
    [
      "a late reading",
      { lastUpdate: NOW - 150_000 },
      "2m 30s",
      "Last heard from this machine 2m 30s ago",
      "var(--stop)",
    ],
    [
      "no reading ever",
      { lastUpdate: 0, online: false },
      "—",
      "This machine has never sent anything, so nothing has been lost. Check it is wired to its gateway and powered on.",
      "var(--ink3)",
    ],
  ])("last seen with %s", (_, o, seen, title, ink) => {
    const figure = seenAt(card(o).model.seenClock, NOW);
    expect([figure.seen, figure.seenTitle, figure.seen_ink]).toEqual([seen, title, ink]);
  });

  it("tells the counts of a relayed machine and of a reporting one", () => {
    expect(card({ carriedLive: true }).model.countsTitle).toBe(
      "Completed rolls and total counter: shown again once its own gateway hears this machine.",
    );
    expect(card({ completedRolls: 4 }).model.countsTitle).toBe(
      "4 rolls completed · Total counter 98,765",
    );
  });
});
