// One row of minute (or hourly rollup) history as every history figure reads it.
import { isRecord } from "../runtime/records";
import type { RpmQuality, SpeedMeasurement } from "./liveMachine";

const RPM_QUALITIES: readonly RpmQuality[] = [
  "measured",
  "signal_only",
  "unavailable",
  "unsupported",
  "invalid",
];

export interface HistoryPoint {
  ts: number;
  rpm: number | null;
  speedMeasurement?: SpeedMeasurement;
  counter?: number;
  total?: number;
  state?: number;
  faults?: number;
  set?: number;
  uptimeMinutes?: number;
  downtimeMinutes?: number;
  unknownMinutes?: number;
  rollupMeasurementVersioned?: true;
  rollupOperationalRunMs?: number;
  rollupOperationalStopMs?: number;
  rollupOperationalUnknownMs?: number;
  rollupMeasurementIncomplete?: true;
}

export type RawRow = Record<string, unknown>;

/** The first listed field present on the row, then on its nested `machine` object. */
function firstPresent(row: RawRow, fields: readonly string[]): { found: boolean; value: unknown } {
  const machine = isRecord(row.machine) ? row.machine : undefined;
  for (const source of machine ? [row, machine] : [row]) {
    for (const field of fields) {
      if (source[field] !== undefined) return { found: true, value: source[field] };
    }
  }
  return { found: false, value: undefined };
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

function finite(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

function finiteNonNegative(value: unknown): number | undefined {
  const number = finite(value);
  return number !== undefined && number >= 0 ? number : undefined;
}

function speedMeasurementOf(raw: unknown): SpeedMeasurement | undefined {
  if (!isRecord(raw) || raw.operational_rule_version !== 2 || raw.measurement_schema_version !== 1)
    return undefined;
  const rpmQuality = RPM_QUALITIES.find((quality) => quality === raw.rpm_quality);
  if (!rpmQuality) return undefined;
  const stateEligible = raw.operational_state_eligible === true;
  return {
    operationalRuleVersion: 2,
    measurementSchemaVersion: 1,
    operationalStateEligible: stateEligible,
    sensorObservationEligible: raw.sensor_observation_eligible === true,
    operationalRunning:
      stateEligible && typeof raw.operational_running === "boolean"
        ? raw.operational_running
        : null,
    rpmQuality,
  };
}

const ROLLUP_FIELDS = ["samples", "uptime_minutes", "downtime_minutes"];
const INCOMPLETE_FIELDS = [
  "unknown_minutes",
  "operational_unknown_ms",
  "speed_reading_unavailable_ms",
  "measurement_unknown_run_ms",
];

/** A history row as a point, or null when its time does not parse. */
export function toHistoryPoint(row: RawRow): HistoryPoint | null {
  const ts = typeof row.timestamp === "string" ? Date.parse(row.timestamp) : NaN;
  if (!Number.isFinite(ts)) return null;
  const rpm = firstPresent(row, ["rpm", "speed", "speed1", "d0"]);
  const point: HistoryPoint = { ts, rpm: rpm.value === null ? null : numberOr(rpm.value, 0) };
  const measurement = speedMeasurementOf(row.speed_measurement);
  if (measurement) point.speedMeasurement = measurement;
  const counter = firstPresent(row, ["result1", "counter", "d1"]);
  if (counter.found) point.counter = numberOr(counter.value, 0);
  const total = finiteNonNegative(firstPresent(row, ["total_count", "d5"]).value);
  const rollupRow = ROLLUP_FIELDS.some((field) => row[field] !== undefined);
  const machineWithoutTotal =
    isRecord(row.machine) && row.machine.total_count === undefined && row.machine.d5 === undefined;
  if (total !== undefined && !(total === 0 && (rollupRow || machineWithoutTotal)))
    point.total = total;
  const assign = (field: "state" | "faults" | "set", names: string[]) => {
    const value = finite(firstPresent(row, names).value);
    if (value !== undefined) point[field] = value;
  };
  assign("state", ["machine_state", "state", "d8"]);
  assign("faults", ["fault_flags", "faults", "d10"]);
  assign("set", ["preset1", "d2"]);
  const uptime = finite(row.uptime_minutes);
  const downtime = finite(row.downtime_minutes);
  const unknown = finite(row.unknown_minutes);
  if (uptime !== undefined) point.uptimeMinutes = uptime;
  if (downtime !== undefined) point.downtimeMinutes = downtime;
  if (unknown !== undefined) point.unknownMinutes = unknown;
  if (row.measurement_aggregate_schema === 1) {
    point.rollupMeasurementVersioned = true;
    const run = finiteNonNegative(row.operational_run_ms);
    const stop = finiteNonNegative(row.operational_stop_ms);
    const unknownMs = finiteNonNegative(row.operational_unknown_ms);
    if (run !== undefined) point.rollupOperationalRunMs = run;
    if (stop !== undefined) point.rollupOperationalStopMs = stop;
    if (unknownMs !== undefined) point.rollupOperationalUnknownMs = unknownMs;
  }
  const aggregate =
    row.measurement_aggregate_schema !== undefined || row.operational_semantics !== undefined;
  if (aggregate && INCOMPLETE_FIELDS.some((field) => (finite(row[field]) ?? 0) > 0))
    point.rollupMeasurementIncomplete = true;
  return point;
}

export function toHistoryPoints(rows: readonly unknown[]): HistoryPoint[] {
  return rows
    .filter(isRecord)
    .map(toHistoryPoint)
    .filter((point): point is HistoryPoint => point !== null)
    .sort((a, b) => a.ts - b.ts);
}
