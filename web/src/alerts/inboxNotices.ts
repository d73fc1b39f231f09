// Maintenance work falling due or acknowledged, as notices of the Alerts list, and the seeding
// rule that keeps the notices present when loading first finishes from popping up.
import type { AlertSource, InboxNotice } from "./alertSource";

/** What the notices read of a maintenance reminder. */
export interface MaintenanceNoticeRecord {
  id: string;
  name: string;
  status: string;
  /** ISO texts; empty when unknown. */
  dueAt: string;
  acknowledgedAt: string;
  machineKey: string;
  nodeId: string;
}

export type MachineNameText = (machineKey: string, nodeId: string) => string;

/** Notice id -> the time it was first seen, for notices without a time of their own. */
export type FirstSeen = Map<string, number>;

const DUE_TODO = "Do the service, then mark it done in Maintenance.";

function timeOf(text: string): number | null {
  const ms = text.trim() === "" ? Number.NaN : Date.parse(text);
  return Number.isFinite(ms) && ms > 0 ? ms : null;
}

/** The given time, else the first time this notice was seen, so it does not move. */
function stableTime(id: string, given: number | null, firstSeen: FirstSeen, nowMs: number) {
  if (given !== null) return given;
  const seen = firstSeen.get(id);
  if (seen !== undefined) return seen;
  firstSeen.set(id, nowMs);
  return nowMs;
}

function noticeOf(
  record: MaintenanceNoticeRecord,
  machineName: MachineNameText,
  firstSeen: FirstSeen,
  nowMs: number,
): InboxNotice | null {
  const name = record.name.trim() || "Maintenance";
  const machine = machineName(record.machineKey, record.nodeId);
  if (record.status === "due") {
    const id = `maint-due-${record.id}`;
    return {
      id,
      category: "MAINTENANCE",
      severity: "WARNING",
      read: false,
      title: `${name} due`,
      body: machine,
      tokens: [],
      todo: DUE_TODO,
      atMs: stableTime(id, timeOf(record.dueAt), firstSeen, nowMs),
    };
  }
  if (record.acknowledgedAt.trim() === "") return null;
  const id = `maint-ack-${record.id}`;
  return {
    id,
    category: "MAINTENANCE",
    severity: "SUCCESS",
    read: true,
    title: `${name} acknowledged`,
    body: `${machine} · moved out of Active after you confirmed it.`,
    tokens: [],
    atMs: stableTime(id, timeOf(record.acknowledgedAt), firstSeen, nowMs),
  };
}

export function noticeSource(notice: InboxNotice): AlertSource {
  const source: AlertSource = {
    id: notice.id,
    groupKey: notice.id,
    category: notice.category,
    severity: notice.severity,
    title: notice.title,
    body: notice.body,
    atMs: notice.atMs,
    open: false,
    settled: notice.read,
  };
  if (notice.todo !== undefined) source.todo = notice.todo;
  return source;
}

/** The notices of the reminders as alert lines, newest first. */
export function maintenanceNoticeSources(
  records: readonly MaintenanceNoticeRecord[],
  machineName: MachineNameText,
  firstSeen: FirstSeen,
  nowMs: number,
): AlertSource[] {
  return records
    .flatMap((record) => {
      const notice = noticeOf(record, machineName, firstSeen, nowMs);
      return notice ? [noticeSource(notice)] : [];
    })
    .sort((a, b) => b.atMs - a.atMs);
}

/** *name* · *node id* for the live machine of the key or node id, else the key or the node id. */
export function machineNameText(
  machines: ReadonlyArray<{ gatewayUid: string; nodeId: string; name: string }>,
): MachineNameText {
  return (machineKey, nodeId) => {
    const machine = machines.find(
      (m) => `${m.gatewayUid}_${m.nodeId}` === machineKey || (nodeId !== "" && m.nodeId === nodeId),
    );
    if (machine) return `${machine.name} · ${machine.nodeId}`;
    return machineKey || nodeId;
  };
}

// Seeding -----------------------------------------------------------------------------------

export type InboxGroup = "floor";

/** Which notice groups have had their first settled batch marked seen. */
export type InboxSeeding = Readonly<Record<InboxGroup, boolean>>;

export const INBOX_NOT_SEEDED: InboxSeeding = Object.freeze({ floor: false });

export interface InboxRow {
  id: string;
  group: InboxGroup;
}

export interface InboxSplitInput {
  rows: readonly InboxRow[];
  seeded: InboxSeeding;
  /** The floor group's notices have finished loading. */
  floorSettled: boolean;
  announced: ReadonlySet<string>;
}

export interface InboxSplit {
  seed: string[];
  announce: string[];
  seeded: InboxSeeding;
}

export function splitInboxAnnouncements(input: InboxSplitInput): InboxSplit {
  const settled: InboxSeeding = { floor: input.floorSettled };
  const seed: string[] = [];
  const announce: string[] = [];
  for (const row of input.rows) {
    if (!input.seeded[row.group]) {
      if (settled[row.group]) seed.push(row.id);
    } else if (!input.announced.has(row.id)) {
      announce.push(row.id);
    }
  }
  return { seed, announce, seeded: { floor: input.seeded.floor || settled.floor } };
}
