// Readings of a machine that another gateway hears and passes on, and the
// placeholder cards of panels whose data is held.
import { isRecord } from "../runtime/records";
import { toEpochMs } from "../runtime/time";
import type { CarriedReading, LiveMachine } from "./liveMachine";
import { lastHeardMs } from "./status";

export const RELAY_FRESH_MS = 180_000;
export const RELAY_FUTURE_MS = 60_000;

const upperTrim = (value: unknown) => (typeof value === "string" ? value.trim().toUpperCase() : "");

export function relayKey(homeGateway: string, machineUid: string): string {
  return `${upperTrim(homeGateway)}|${upperTrim(machineUid)}`;
}

const wholeAtLeast0 = (value: unknown) =>
  typeof value === "number" && Number.isInteger(value) && value >= 0 ? value : 0;

function processedAtMs(value: unknown): number {
  if (typeof value === "number" && Number.isFinite(value) && value > 0) return toEpochMs(value);
  if (typeof value === "string") {
    const parsed = Date.parse(value);
    if (Number.isFinite(parsed)) return parsed;
  }
  return 0;
}

export function readCarriedReadings(
  relayingGatewayId: string,
  record: unknown,
): Map<string, CarriedReading> {
  const readings = new Map<string, CarriedReading>();
  if (!isRecord(record) || !Array.isArray(record.guests)) return readings;
  const processedAt = processedAtMs(record.last_ingest_processed_at);
  const revision = record.accepted_ingest_revision;
  const self = upperTrim(relayingGatewayId);
  for (const guest of record.guests) {
    if (!isRecord(guest)) continue;
    const { uid, home, machine } = guest;
    if (typeof uid !== "string" || !uid.trim() || typeof home !== "string" || !home.trim())
      continue;
    if (upperTrim(home) === self || guest.pc0ae_online !== true || !isRecord(machine)) continue;
    const dataTs =
      typeof guest.data_ts === "number" && Number.isFinite(guest.data_ts) && guest.data_ts > 0
        ? toEpochMs(guest.data_ts)
        : 0;
    // A gateway clock ahead of the cloud must not date a reading after it was processed.
    const atMs = processedAt > 0 ? Math.min(dataTs, processedAt) : dataTs;
    if (!(atMs > 0)) continue;
    const rpm = machine.rpm;
    const state = machine.machine_state;
    if (typeof rpm !== "number" || !Number.isFinite(rpm) || rpm < 0) continue;
    if (typeof state !== "number" || !Number.isInteger(state) || state < 0) continue;
    const key = relayKey(home, uid);
    const previous = readings.get(key);
    if (previous && previous.atMs >= atMs) continue;
    const worker = guest.active_worker_id;
    const reading: CarriedReading = {
      helperUid: relayingGatewayId,
      atMs,
      rpm,
      state,
      full: guest.carry === true,
      faults: wholeAtLeast0(machine.fault_flags_now),
      count: wholeAtLeast0(machine.result1),
      target: wholeAtLeast0(machine.preset1),
      workerId:
        typeof worker === "number" && Number.isInteger(worker) && worker >= 0 && worker <= 9999
          ? worker
          : 0,
    };
    if (typeof revision === "number" && Number.isInteger(revision) && revision >= 1)
      reading.revision = revision;
    readings.set(key, reading);
  }
  return readings;
}

export function newestCarriedReading(
  carriedByGateway: ReadonlyMap<string, ReadonlyMap<string, CarriedReading>>,
  gatewayUid: string,
  nodeId: string,
): CarriedReading | undefined {
  const own = upperTrim(gatewayUid);
  const key = relayKey(gatewayUid, nodeId);
  let newest: CarriedReading | undefined;
  for (const [relaying, readings] of carriedByGateway) {
    if (upperTrim(relaying) === own) continue;
    const reading = readings.get(key);
    if (reading && (!newest || reading.atMs > newest.atMs)) newest = reading;
  }
  return newest;
}

export function isCarriedFresh(reading: CarriedReading | undefined, nowMs: number): boolean {
  if (!reading || typeof nowMs !== "number" || Number.isNaN(nowMs)) return false;
  const age = nowMs - reading.atMs;
  return age > -RELAY_FUTURE_MS && age < RELAY_FRESH_MS;
}

export function carriedReplacesLive(
  reading: CarriedReading | undefined,
  machine: LiveMachine,
): boolean {
  if (!reading || !reading.full || machine.disabled === true || machine.dataHeld === true)
    return false;
  return reading.atMs > lastHeardMs(machine);
}

export function carriedLiveFields(reading: CarriedReading): Partial<LiveMachine> {
  const fields: Partial<LiveMachine> = {
    online: true,
    lastSeenTs: reading.atMs,
    lastUpdate: reading.atMs,
    misses: 0,
    rpm: reading.rpm,
    state: reading.state,
    faults: reading.faults,
    count1: reading.count,
    target1: reading.target,
    operatorId: reading.workerId,
    liveOperatorIdKnown: true,
    starting: false,
    carriedLive: true,
  };
  if (reading.revision !== undefined) {
    fields.ingestRevision = reading.revision;
    fields.ingestRevisionFromRecord = true;
  }
  return fields;
}

export function heldPanels(record: unknown): Set<string> {
  const held = new Set<string>();
  const locks = isRecord(record) ? record.slave_wipe_locks : undefined;
  if (!isRecord(locks)) return held;
  for (const [uid, value] of Object.entries(locks)) {
    if (value && uid.trim()) held.add(uid.trim().toUpperCase());
  }
  return held;
}

export type HeldPanelCard = LiveMachine & { dataHeld: true; heldCard: true };

export function heldPanelCards(
  gatewayUid: string,
  heldUids: Iterable<string>,
  machineNodeIds: Iterable<string>,
  settingsNames: Readonly<Record<string, string | undefined>> = {},
): HeldPanelCard[] {
  const present = new Set([...machineNodeIds].map((id) => id.toUpperCase()));
  const uids = [...new Set([...heldUids].map((uid) => uid.trim().toUpperCase()))]
    .filter((uid) => uid && !present.has(uid))
    .sort();
  return uids.map((uid) => {
    const card: HeldPanelCard = {
      nodeId: uid,
      gatewayUid,
      gatewayName: gatewayUid,
      dataHeld: true,
      heldCard: true,
      rpm: null,
      count1: null,
      target1: 0,
      totalCount: 0,
      state: 0,
      faults: 0,
      online: false,
      lastUpdate: 0,
      misses: 0,
      starting: false,
      liveOperatorIdKnown: false,
    };
    const name = settingsNameOf(settingsNames, uid);
    if (name) card.machineName = name;
    return card;
  });
}

function settingsNameOf(
  names: Readonly<Record<string, string | undefined>>,
  uid: string,
): string | undefined {
  const exact = names[uid]?.trim();
  if (exact) return exact;
  const match = Object.keys(names).find((key) => key.toUpperCase() === uid);
  return match ? names[match]?.trim() || undefined : undefined;
}
