// The live machine record every screen speaks about, and the status vocabulary.
export type RpmQuality = "measured" | "signal_only" | "unavailable" | "unsupported" | "invalid";

export interface SpeedMeasurement {
  operationalRuleVersion: 2;
  measurementSchemaVersion: 1;
  operationalStateEligible: boolean;
  sensorObservationEligible: boolean;
  operationalRunning: boolean | null;
  rpmQuality: RpmQuality;
}

export interface LiveMachine {
  gatewayUid: string;
  nodeId: string;
  machineName?: string;
  gatewayName: string;
  rpm: number | null;
  speedMeasurement?: SpeedMeasurement;
  speedMeasurementFenced?: true;
  speedMeasurementIngestRevision?: number;
  ingestRevision?: number;
  ingestRevisionFromRecord?: true;
  count1: number | null;
  target1: number;
  totalCount: number;
  state: number;
  faults: number;
  online: boolean;
  lastUpdate: number;
  lastSeenTs?: number;
  misses: number;
  starting: boolean;
  pulseSeen?: boolean;
  recorder?: true;
  completedRolls?: number;
  /** The panel's own counters of shifts A, B and C, when it sends them. */
  shiftA?: number;
  shiftB?: number;
  shiftC?: number;
  operatorId?: number;
  liveOperatorIdKnown: boolean;
  operatorName?: string;
  workerStampId?: number;
  workerSinceMs?: number;
  lastRealWorkerMs?: number;
  firmwareVersion?: string;
  bootReason?: string;
  panelSerial?: number;
  rssi?: number;
  uptime?: number;
  bootCount?: number;
  isDspc?: true;
  productKey?: string;
  widCloudCapable?: true;
  shiftStartEpochS?: number;
  disabled?: true;
  dataHeld?: true;
  heldCard?: true;
  updateRole?: string;
  carried?: CarriedReading;
  carriedVia?: string;
  carriedLive?: true;
}

const SHIFT_COUNT_FIELDS = ["shiftA", "shiftB", "shiftC"] as const;
export type ShiftCountField = (typeof SHIFT_COUNT_FIELDS)[number];

/** The live record's counter field of the shift at a timetable position; none past shift C. */
export function shiftCountField(position: number): ShiftCountField | undefined {
  return Number.isInteger(position) && position >= 0 ? SHIFT_COUNT_FIELDS[position] : undefined;
}

export const MACHINE_STATUSES = [
  "running",
  "stopped",
  "fault",
  "roll_complete",
  "unknown",
  "offline",
  "disconnected",
] as const;

export type MachineStatus = (typeof MACHINE_STATUSES)[number];

/** A reading another gateway heard from this machine and passed on. */
export interface CarriedReading {
  helperUid: string;
  atMs: number;
  rpm: number;
  state: number;
  full: boolean;
  faults: number;
  count: number;
  target: number;
  workerId: number;
  revision?: number;
}
