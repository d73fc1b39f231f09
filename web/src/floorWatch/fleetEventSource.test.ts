import { describe, expect, it } from "vitest";
import type { InboxSwitches } from "../alerts/alertKinds";
import { noticeOfSource, type AlertSource } from "../alerts/alertSource";
import { defaultNotifyPrefs } from "../alerts/notifyPrefs";
import { loggedFleetEvent } from "./fleetEventFixtures";
import { fleetEventNotice, fleetEventSource, noticesList } from "./fleetEventSource";

const AT = 1_750_000_000_000;
const TOP_IRO = {
  kind: "fault",
  event: "fault",
  body: "Top IRO — machine stopped",
  faultKey: "top_iro",
  todo: "Clear the Top IRO on the machine and reset it on the panel.",
} as const;

describe("fleetEventSource", () => {
  it.each([
    {
      name: "a fault with its key groups per machine and fault",
      event: loggedFleetEvent("fleet-1-1", AT, TOP_IRO),
      groupKey: "fleet:fault:GW1_N1|top_iro",
      category: "FAULT",
      severity: "WARNING",
      settled: undefined,
      todo: TOP_IRO.todo,
    },
    {
      name: "a fault without a key groups per machine",
      event: loggedFleetEvent("fleet-1-2", AT, { ...TOP_IRO, faultKey: undefined }),
      groupKey: "fleet:fault:GW1_N1",
      category: "FAULT",
      severity: "WARNING",
      settled: undefined,
      todo: TOP_IRO.todo,
    },
    {
      name: "offline",
      event: loggedFleetEvent("fleet-1-3", AT, {
        todo: "Check the machine's power and its link to the gateway.",
      }),
      groupKey: "fleet:offline:GW1_N1",
      category: "CONNECTION",
      severity: "WARNING",
      settled: undefined,
      todo: "Check the machine's power and its link to the gateway.",
    },
    {
      name: "online",
      event: loggedFleetEvent("fleet-1-4", AT, {
        kind: "roll",
        event: "online",
        body: "Machine is back online",
      }),
      groupKey: "fleet:online:GW1_N1",
      category: "CONNECTION",
      severity: "INFO",
      settled: undefined,
      todo: undefined,
    },
    {
      name: "a finished roll needs nothing",
      event: loggedFleetEvent("fleet-1-5", AT, {
        kind: "roll",
        event: "roll",
        body: "Roll completed — total 11",
      }),
      groupKey: "fleet:roll:GW1_N1",
      category: "SYSTEM",
      severity: "INFO",
      settled: true,
      todo: undefined,
    },
  ])("$name", ({ event, groupKey, category, severity, settled, todo }) => {
    const source = fleetEventSource(event);
    expect(source).toEqual({
      id: event.id,
      groupKey,
      category,
      severity,
      title: "N1",
      body: event.body,
      atMs: AT,
      open: false,
      target: { gatewayUid: "GW1", nodeId: "N1", atMs: AT },
      ...(todo === undefined ? {} : { todo }),
      ...(settled === undefined ? {} : { settled }),
    });
    expect(fleetEventNotice(event)).toEqual({
      id: event.id,
      category,
      severity,
      read: false,
      title: "N1",
      body: event.body,
      tokens: [],
      atMs: AT,
    });
  });

  it("a notice of a line leaves out its to-do, evidence and target", () => {
    const line: AlertSource = {
      id: "maint-due-7",
      groupKey: "maint-due-7",
      category: "MAINTENANCE",
      severity: "WARNING",
      title: "Oil due",
      body: "K1 · N1",
      atMs: AT,
      open: false,
      todo: "Do the service, then mark it done in Maintenance.",
      evidence: ["Counter at 2,000 hours."],
      settled: false,
    };
    expect(noticeOfSource(line)).toEqual({
      id: "maint-due-7",
      category: "MAINTENANCE",
      severity: "WARNING",
      read: false,
      title: "Oil due",
      body: "K1 · N1",
      tokens: [],
      atMs: AT,
    });
  });
});

describe("noticesList", () => {
  const allListed = Object.fromEntries(
    Object.keys(defaultNotifyPrefs().inbox).map((kind) => [kind, true]),
  ) as unknown as InboxSwitches;
  const line = (id: string, atMs: number, overrides: Partial<AlertSource> = {}): AlertSource => ({
    id,
    groupKey: id,
    category: "MAINTENANCE",
    severity: "WARNING",
    title: id,
    body: "",
    atMs,
    open: false,
    ...overrides,
  });
  const events = [
    loggedFleetEvent("fleet-3-1", AT + 3_000, TOP_IRO),
    loggedFleetEvent("fleet-1-1", AT + 1_000),
    loggedFleetEvent("fleet-0-1", AT, { kind: "roll", event: "roll", body: "Roll completed" }),
  ];
  const sources = [
    line("maint-due-1", AT + 2_000),
    line("stop", AT + 1_000, {
      groupKey: "unexplained-stop:GW1_N2",
      category: "MACHINE",
      open: true,
    }),
  ];
  const ids = (list: readonly { id: string }[]) => list.map((notice) => notice.id);

  it("lists events and lines together, newest first, events first at the same time", () => {
    expect(
      ids(noticesList({ events, sources, inbox: allListed, maintenanceListed: true })),
    ).toEqual(["fleet-3-1", "maint-due-1", "fleet-1-1", "stop", "fleet-0-1"]);
  });

  it("leaves out what this computer does not list, by event name and by line kind", () => {
    const defaults = defaultNotifyPrefs().inbox;
    expect(
      ids(noticesList({ events, sources, inbox: defaults, maintenanceListed: false })),
    ).toEqual(["fleet-0-1"]);
    expect(
      ids(
        noticesList({
          events,
          sources,
          inbox: { ...allListed, offline: false, "stopped-too-long": false },
          maintenanceListed: true,
        }),
      ),
    ).toEqual(["fleet-3-1", "maint-due-1", "fleet-0-1"]);
  });

  it("is empty when nothing is logged or listed", () => {
    expect(
      noticesList({ events: [], sources: [], inbox: allListed, maintenanceListed: true }),
    ).toEqual([]);
  });
});
