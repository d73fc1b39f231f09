import { describe, expect, it } from "vitest";
import {
  INBOX_NOT_SEEDED,
  machineNameText,
  maintenanceNoticeSources,
  splitInboxAnnouncements,
  type MaintenanceNoticeRecord,
} from "./inboxNotices";

const DUE = "2026-12-15T08:00:00.000Z";
const ACK = "2026-12-15T09:00:00.000Z";
const NOW = Date.UTC(2026, 11, 16, 6, 0);

const reminder = (fields: Partial<MaintenanceNoticeRecord> = {}): MaintenanceNoticeRecord => ({
  id: "r1",
  name: "Oil change",
  status: "armed",
  dueAt: "",
  acknowledgedAt: "",
  machineKey: "GW1_N1",
  nodeId: "N1",
  ...fields,
});

const names = machineNameText([{ gatewayUid: "GW1", nodeId: "N1", name: "K-1" }]);
const sourcesOf = (records: MaintenanceNoticeRecord[], firstSeen = new Map<string, number>()) =>
  maintenanceNoticeSources(records, names, firstSeen, NOW);

describe("maintenance notices", () => {
  it("words a due reminder", () => {
    expect(sourcesOf([reminder({ status: "due", dueAt: DUE })])).toEqual([
      {
        id: "maint-due-r1",
        groupKey: "maint-due-r1",
        category: "MAINTENANCE",
        severity: "WARNING",
        title: "Oil change due",
        body: "K-1 · N1",
        atMs: Date.parse(DUE),
        open: false,
        settled: false,
        todo: "Do the service, then mark it done in Maintenance.",
      },
    ]);
  });

  it("words an acknowledged reminder as settled", () => {
    expect(sourcesOf([reminder({ name: " ", acknowledgedAt: ACK })])).toEqual([
      {
        id: "maint-ack-r1",
        groupKey: "maint-ack-r1",
        category: "MAINTENANCE",
        severity: "SUCCESS",
        title: "Maintenance acknowledged",
        body: "K-1 · N1 · moved out of Active after you confirmed it.",
        atMs: Date.parse(ACK),
        open: false,
        settled: true,
      },
    ]);
  });

  it("gives only the due notice for a reminder both due and acknowledged, and none for an armed one", () => {
    const both = reminder({ status: "due", dueAt: DUE, acknowledgedAt: ACK });
    expect(sourcesOf([both, reminder({ id: "r2" })]).map((s) => s.id)).toEqual(["maint-due-r1"]);
  });

  it("keeps the first-seen time of a notice without a due time, and sorts newest first", () => {
    const firstSeen = new Map<string, number>();
    const records = [reminder({ status: "due" }), reminder({ id: "r2", acknowledgedAt: ACK })];
    const first = maintenanceNoticeSources(records, names, firstSeen, NOW);
    const later = maintenanceNoticeSources(records, names, firstSeen, NOW + 60_000);
    expect(first.map((s) => [s.id, s.atMs])).toEqual([
      ["maint-due-r1", NOW],
      ["maint-ack-r2", Date.parse(ACK)],
    ]);
    expect(later).toEqual(first);
  });

  it.each([
    ["the live machine of the key", "GW1_N1", "", "K-1 · N1"],
    ["the live machine of the node id", "OTHER", "N1", "K-1 · N1"],
    ["the key of a machine not live", "GW9_N9", "N9", "GW9_N9"],
    ["the node id without a key", "", "N9", "N9"],
  ])("names %s", (_, key, node, text) => {
    expect(names(key, node)).toBe(text);
  });
});

describe("splitInboxAnnouncements", () => {
  const rows = [
    { id: "a", group: "floor" as const },
    { id: "b", group: "floor" as const },
  ];
  it.each([
    [
      "nothing while the notices still load",
      { seeded: INBOX_NOT_SEEDED, floorSettled: false, announced: new Set<string>() },
      { seed: [], announce: [], seeded: { floor: false } },
    ],
    [
      "the first settled batch marked seen",
      { seeded: INBOX_NOT_SEEDED, floorSettled: true, announced: new Set<string>() },
      { seed: ["a", "b"], announce: [], seeded: { floor: true } },
    ],
    [
      "later ids not yet announced",
      { seeded: { floor: true }, floorSettled: true, announced: new Set(["a"]) },
      { seed: [], announce: ["b"], seeded: { floor: true } },
    ],
    [
      "a seeded group stays seeded while it reloads",
      { seeded: { floor: true }, floorSettled: false, announced: new Set(["a", "b"]) },
      { seed: [], announce: [], seeded: { floor: true } },
    ],
  ])("gives %s", (_, given, expected) => {
    expect(splitInboxAnnouncements({ rows, ...given })).toEqual(expected);
  });
});
