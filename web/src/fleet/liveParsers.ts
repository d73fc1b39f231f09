// Readers of the three live sources of a gateway: its record (or board) and its fast feed.
import { isRecord } from "../runtime/records";
import { toEpochMs } from "../runtime/time";
import { processedTimeCap, recordSeenTime } from "./feedClock";
import { composeMachineKey } from "./machineIdentity";
import {
  shiftCountField,
  type LiveMachine,
  type RpmQuality,
  type SpeedMeasurement,
} from "./liveMachine";
import {
  isFiniteNumber,
  isRevision,
  isWorkerId,
  type Json,
  numberOr0,
  positiveOr0,
} from "./liveValues";

const RPM_QUALITIES: ReadonlySet<string> = new Set([
  "measured",
  "signal_only",
  "unavailable",
  "unsupported",
  "invalid",
]);
const NEWER_LAYOUT_MARKS = ["result2", "count2", "preset2", "target2", "d4", "d6", "d9"] as const;
const NEWER_QUALITY_MARKS = [
  "measurement_schema_version",
  "operational_rule_version",
  "accepted_revision",
] as const;

const isRpmQuality = (value: unknown): value is RpmQuality =>
  typeof value === "string" && RPM_QUALITIES.has(value);

export function isBoardValid(board: unknown): board is Json {
  return (
    isRecord(board) &&
    board.board_complete === true &&
    board.board_schema === 3 &&
    isRevision(board.accepted_ingest_revision) &&
    isFiniteNumber(board.gateway_ts) &&
    board.gateway_ts > 0
  );
}

export function documentRevision(doc: Json): number {
  return isRevision(doc.accepted_ingest_revision) ? doc.accepted_ingest_revision : 0;
}

export function parseSpeedMeasurement(
  quality: unknown,
  documentRev: unknown,
  state: unknown,
): SpeedMeasurement | undefined {
  if (!isRecord(quality) || quality.accepted_ingest_revision !== documentRev) return undefined;
  if (quality.measurement_schema_version !== 1 || quality.operational_rule_version !== 2)
    return undefined;
  if (!isRpmQuality(quality.rpm_quality)) return undefined;
  const operationalStateEligible = quality.operational_state_eligible === true;
  let operationalRunning: boolean | null = null;
  if (operationalStateEligible) {
    if (quality.rpm_valid === true && isFiniteNumber(quality.rpm_value) && quality.rpm_value > 0)
      operationalRunning = true;
    else if (quality.roll_end_stop === true) operationalRunning = false;
    else operationalRunning = state === 1 || state === 2;
  }
  return {
    operationalRuleVersion: 2,
    measurementSchemaVersion: 1,
    operationalStateEligible,
    sensorObservationEligible: quality.sensor_observation_eligible === true,
    operationalRunning,
    rpmQuality: quality.rpm_quality,
  };
}

const firstFinite = (...values: unknown[]): number | undefined =>
  values.find(isFiniteNumber) as number | undefined;
const text = (value: unknown): string | undefined =>
  typeof value === "string" && value !== "" ? value : undefined;

function completedRollsOf(entry: Json | undefined, machine: Json | undefined): number | undefined {
  const found = firstFinite(
    entry?.completed_rolls,
    machine?.completed_rolls,
    entry?.rolls,
    machine?.rolls,
  );
  if (found !== undefined) return found;
  const newer = entry !== undefined && NEWER_LAYOUT_MARKS.some((mark) => mark in entry);
  return newer ? undefined : firstFinite(entry?.d3, machine?.d3);
}

/** The panel machine's own counters of shifts A, B and C, in timetable order. */
const PANEL_SHIFT_COUNTS = ["shift_a", "shift_b", "shift_c"] as const;

function addShiftCounts(machine: LiveMachine, pm: Json): void {
  PANEL_SHIFT_COUNTS.forEach((wire, position) => {
    const field = shiftCountField(position);
    const count = pm[wire];
    if (field && isFiniteNumber(count)) machine[field] = count;
  });
}

function faultsOf(entry: Json | undefined, machine: Json | undefined): number {
  if (machine && (isFiniteNumber(machine.fault_flags_now) || isFiniteNumber(machine.fault_flags))) {
    return firstFinite(machine.fault_flags_now, machine.fault_flags) ?? 0;
  }
  return firstFinite(entry?.fault_flags_now, entry?.fault_flags, entry?.d10) ?? 0;
}

function addPanelFields(machine: LiveMachine, panel: Json): void {
  const firmware = text(panel.fw_version);
  if (firmware !== undefined) machine.firmwareVersion = firmware;
  if (
    typeof panel.pc0ae_serial === "number" &&
    Number.isInteger(panel.pc0ae_serial) &&
    panel.pc0ae_serial >= 1 &&
    panel.pc0ae_serial <= 99999
  ) {
    machine.panelSerial = panel.pc0ae_serial;
  }
  if (isFiniteNumber(panel.rssi)) machine.rssi = panel.rssi;
  if (isFiniteNumber(panel.uptime)) machine.uptime = panel.uptime;
  const bootReason = text(panel.boot_reason);
  if (bootReason !== undefined) machine.bootReason = bootReason;
  if (isFiniteNumber(panel.boot_count)) machine.bootCount = panel.boot_count;
  if (panel.is_dspc === true) machine.isDspc = true;
  const productKey = text(panel.product_key);
  if (productKey !== undefined) machine.productKey = productKey;
  if (panel.wid_cloud_capable === true) machine.widCloudCapable = true;
  if (isFiniteNumber(panel.worker_since_ms) && panel.worker_since_ms > 0)
    machine.workerSinceMs = panel.worker_since_ms;
  if (isFiniteNumber(panel.last_real_worker_ms) && panel.last_real_worker_ms > 0)
    machine.lastRealWorkerMs = panel.last_real_worker_ms;
  const worker = panel.active_worker_id;
  if (isWorkerId(worker)) {
    machine.operatorId = worker;
    machine.workerStampId = worker;
    const known = panel.active_worker_id_known;
    machine.liveOperatorIdKnown = worker === 0 ? known === true : known !== false;
  }
}

/** The machines of a gateway record or board, keyed by node id as the document holds it. */
export function parseRecordMachines(gatewayUid: string, doc: Json): Map<string, LiveMachine> {
  const out = new Map<string, LiveMachine>();
  const entries = isRecord(doc.machines) ? doc.machines : {};
  const panels = isRecord(doc.slaves) ? doc.slaves : {};
  const revision = documentRevision(doc);
  const gatewayTsMs = positiveOr0(doc.gateway_ts) > 0 ? toEpochMs(doc.gateway_ts as number) : 0;
  const cap = processedTimeCap(doc.gateway_ts, doc.last_ingest_processed_at);
  const nodeIds = new Set([...Object.keys(entries), ...Object.keys(panels)]);
  for (const nodeId of nodeIds) {
    const entry = isRecord(entries[nodeId]) ? entries[nodeId] : undefined;
    const panel = isRecord(panels[nodeId]) ? panels[nodeId] : undefined;
    const pm = panel && isRecord(panel.machine) ? panel.machine : undefined;
    const rawSpeed = firstFinite(pm?.speed1, pm?.rpm, entry?.d0);
    const stateValue = pm && "machine_state" in pm ? pm.machine_state : entry?.d8;
    const quality = isRecord(entry?.quality) ? entry.quality : undefined;
    const speed = parseSpeedMeasurement(quality, doc.accepted_ingest_revision, stateValue);
    const newerQuality =
      quality !== undefined && NEWER_QUALITY_MARKS.some((mark) => mark in quality);
    let rpm: number | null;
    if (speed) rpm = speed.rpmQuality === "measured" ? (rawSpeed ?? null) : null;
    else rpm = newerQuality ? null : (rawSpeed ?? null);
    const online = panel ? panel.pc0ae_online === true : entry?.online === true;
    const dataTime = positiveOr0(firstFinite(panel?.data_ts, entry?.ts));
    const lastUpdate = dataTime > 0 ? toEpochMs(dataTime) : 0;
    const machine: LiveMachine = {
      gatewayUid,
      nodeId,
      gatewayName: gatewayUid,
      rpm,
      count1: firstFinite(pm?.result1, entry?.d1) ?? null,
      target1: numberOr0(firstFinite(pm?.preset1, entry?.d2)),
      totalCount: numberOr0(firstFinite(pm?.total_count, entry?.d5)),
      state: numberOr0(firstFinite(pm?.machine_state, entry?.d8)),
      faults: faultsOf(entry, pm),
      online,
      lastUpdate,
      misses: numberOr0(firstFinite(panel?.misses, entry?.misses)),
      starting: pm?.starting === true,
      liveOperatorIdKnown: false,
    };
    if (speed) machine.speedMeasurement = speed;
    if (newerQuality && !speed) machine.speedMeasurementFenced = true;
    if (newerQuality && revision > 0) machine.speedMeasurementIngestRevision = revision;
    if (revision > 0) {
      machine.ingestRevision = revision;
      machine.ingestRevisionFromRecord = true;
    }
    if (typeof pm?.pulse_seen === "boolean") machine.pulseSeen = pm.pulse_seen;
    if (panel?.recorder === true) machine.recorder = true;
    const seen = recordSeenTime(lastUpdate, gatewayTsMs, cap, online);
    if (seen > 0) machine.lastSeenTs = seen;
    const rolls = completedRollsOf(entry, pm);
    if (rolls !== undefined) machine.completedRolls = rolls;
    if (pm) addShiftCounts(machine, pm);
    if (panel) addPanelFields(machine, panel);
    out.set(nodeId, machine);
  }
  return out;
}

/** A fast-feed reading: the fields it overlays on the record's machine. */
export interface FeedEntry {
  rpm: number;
  count1: number | null;
  state: number;
  faults: number;
  online: boolean;
  misses: number;
  starting: boolean;
  completedRolls?: number;
  lastUpdate?: number;
  lastSeenTs?: number;
  pulseSeen?: boolean;
  /** Present when position 7 was sent: the id, or null for an id that is not one. */
  operatorId?: number | null;
  shiftStartEpochS?: number;
  speedMeasurement?: SpeedMeasurement;
  speedMeasurementFenced?: true;
  speedMeasurementIngestRevision?: number;
  ingestRevision?: number;
}

export function parseFastFeedEntry(raw: unknown, entryTimeMs: number): FeedEntry | undefined {
  if (!Array.isArray(raw) || raw.length < 5) return undefined;
  const online = raw[4] === 1;
  const entry: FeedEntry = {
    rpm: numberOr0(raw[0]) / 10,
    count1: isFiniteNumber(raw[1]) ? raw[1] : null,
    state: numberOr0(raw[2]),
    faults: numberOr0(raw[3]),
    online,
    misses: numberOr0(raw[5]),
    starting: raw[9] === 1,
  };
  if (raw.length > 6 && isFiniteNumber(raw[6])) entry.completedRolls = raw[6];
  if (online && entryTimeMs > 0) {
    entry.lastUpdate = entryTimeMs;
    entry.lastSeenTs = entryTimeMs;
  }
  if (raw.length > 10) entry.pulseSeen = raw[10] === 1;
  if (raw.length > 7 && raw[7] !== undefined && raw[7] !== null)
    entry.operatorId = isWorkerId(raw[7]) ? raw[7] : null;
  if (isFiniteNumber(raw[8]) && raw[8] > 1e9) entry.shiftStartEpochS = raw[8];
  return entry;
}

/** Adds the speed fields of the node's health entry to a parsed feed entry. */
export function applyFeedSpeedHealth(
  entry: FeedEntry,
  health: unknown,
  feedRevision: number,
): void {
  const usable =
    isRecord(health) &&
    ("schema_version" in health ||
      "accepted_ingest_revision" in health ||
      "accepted_revision" in health);
  if (feedRevision > 0) entry.speedMeasurementIngestRevision = feedRevision;
  if (!usable) return;
  const ownRevision = feedRevision > 0 && health.accepted_ingest_revision === feedRevision;
  const valid =
    ownRevision &&
    health.schema_version === 1 &&
    isRevision(health.accepted_revision) &&
    isRpmQuality(health.rpm_quality) &&
    health.operational_state_eligible === true &&
    typeof health.operational_running === "boolean";
  if (!valid) {
    entry.speedMeasurementFenced = true;
    return;
  }
  entry.speedMeasurement = {
    operationalRuleVersion: 2,
    measurementSchemaVersion: 1,
    operationalStateEligible: true,
    sensorObservationEligible: true,
    operationalRunning: health.operational_running as boolean,
    rpmQuality: health.rpm_quality as RpmQuality,
  };
}

export interface FeedHeader {
  timeMs: number;
  revision: number;
  lagField: unknown;
}

export function readFeedHeader(feed: unknown): FeedHeader {
  if (!isRecord(feed)) return { timeMs: 0, revision: 0, lagField: undefined };
  const t = positiveOr0(feed.t);
  const revision = feed.accepted_ingest_revision;
  return {
    timeMs: t > 0 ? toEpochMs(t) : 0,
    revision: isFiniteNumber(revision) ? revision : 0,
    lagField: feed.lag_ms,
  };
}

function healthOf(health: Json | undefined, nodeId: string): unknown {
  if (!health) return undefined;
  if (nodeId in health) return health[nodeId];
  const lower = nodeId.toLowerCase();
  const match = Object.keys(health).find((key) => key.toLowerCase() === lower);
  return match === undefined ? undefined : health[match];
}

/** The feed table of one gateway: entries under the live key and its lower-cased form. */
export function parseFastFeed(
  gatewayUid: string,
  feed: unknown,
  entryTimeMs: number,
): Map<string, FeedEntry> {
  const table = new Map<string, FeedEntry>();
  if (!isRecord(feed) || !isRecord(feed.m)) return table;
  const { revision } = readFeedHeader(feed);
  const validRevision = isRevision(revision) ? revision : 0;
  const health = isRecord(feed.health) ? feed.health : undefined;
  for (const [nodeId, raw] of Object.entries(feed.m)) {
    const entry = parseFastFeedEntry(raw, entryTimeMs);
    if (!entry) continue;
    applyFeedSpeedHealth(entry, healthOf(health, nodeId), validRevision);
    if (validRevision > 0) entry.ingestRevision = validRevision;
    const key = composeMachineKey(gatewayUid, nodeId);
    table.set(key, entry);
    const lower = key.toLowerCase();
    if (lower !== key && !table.has(lower)) table.set(lower, entry);
  }
  return table;
}
