// The history CSV texts: a speed chart's minute readings and the floor's fleet snapshot, each under
// a comment header that says where and when they come from.
import type { HistoryPoint } from "../../fleet/historyPoint";
import { formatDate, formatTime, formatTimeSeconds } from "../../runtime/format";
import {
  DAY_MS,
  factoryTimeZone,
  isValidTimestamp,
  QUARTER_HOUR_MS,
  zonedPartsOf,
} from "../../runtime/time";

const APP_NAME = "Zuvo Vizedov Arozov";
// A spreadsheet would run a cell starting with one of these as a formula: = + - @ tab CR.
const FORMULA_STARTS = new Set([0x3d, 0x2b, 0x2d, 0x40, 0x09, 0x0d]);
const NEEDS_QUOTES = /[",\r\n]/;

/** One cell: formula starts defused with an apostrophe, then quoted when it must be. */
export function csvCell(value: string | number | null | undefined): string {
  let text = value === null || value === undefined ? "" : String(value);
  if (FORMULA_STARTS.has(text.charCodeAt(0))) text = `'${text}`;
  return NEEDS_QUOTES.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

type Cell = string | number | null | undefined;

const csvLine = (row: readonly Cell[]) => row.map(csvCell).join(",");

/** Lines joined by a line feed alone, none after the last. */
export function csvLines(rows: readonly (readonly Cell[])[]): string {
  return rows.map(csvLine).join("\n");
}

// A name typed with line breaks must not open a line the reader takes for data.
const flattened = (text: string) => text.replace(/[\r\n]+/g, " ").trim();

/** Factory date and time with seconds; empty for an invalid instant. */
export const dateTimeSecondsText = (instantMs: number) =>
  isValidTimestamp(instantMs) ? `${formatDate(instantMs)} ${formatTimeSeconds(instantMs)}` : "";

/**
 * `dateTimeSecondsText` for many instants. Formatting each reading through Intl is most of a long
 * export's time. Zones change offset only on quarter hours of UTC, so each quarter hour's offset
 * is read once, and each factory day and each time of day are formatted once.
 */
export function dateTimeSecondsTexts(): (instantMs: number) => string {
  const wallOffsets = new Map<number, number>();
  const dates = new Map<number, string>();
  const times = new Map<number, string>();
  return (instantMs) => {
    if (!isValidTimestamp(instantMs)) return "";
    const startMs = Math.floor(instantMs / QUARTER_HOUR_MS) * QUARTER_HOUR_MS;
    let offsetMs = wallOffsets.get(startMs);
    if (offsetMs === undefined) {
      const wall = zonedPartsOf(startMs, factoryTimeZone());
      offsetMs =
        Date.UTC(wall.year, wall.month - 1, wall.day, wall.hour, wall.minute, wall.second) -
        startMs;
      wallOffsets.set(startMs, offsetMs);
    }
    const wallMs = instantMs + offsetMs;
    const day = Math.floor(wallMs / DAY_MS);
    let date = dates.get(day);
    if (date === undefined) {
      date = formatDate(instantMs);
      dates.set(day, date);
    }
    const second = Math.floor((wallMs - day * DAY_MS) / 1000);
    let time = times.get(second);
    if (time === undefined) {
      time = formatTimeSeconds(instantMs);
      times.set(second, time);
    }
    return `${date} ${time}`;
  };
}

export interface CsvHeaderFacts {
  report: "Machine speed history" | "Fleet snapshot";
  factoryName: string;
  factoryId: string;
  machineName?: string;
  period: string;
  generatedMs: number;
}

/** The comment lines, each one cell so a comma in a name cannot start a cell of its own. */
export function csvCommentHeader(facts: CsvHeaderFacts): string[] {
  const factory = flattened(facts.factoryName) || flattened(facts.factoryId) || "not known";
  const zone = factoryTimeZone();
  return [
    `# ${APP_NAME} - ${facts.report}`,
    `# Factory: ${factory}`,
    ...(facts.machineName === undefined ? [] : [`# Machine: ${flattened(facts.machineName)}`]),
    `# Period: ${flattened(facts.period)}`,
    `# Time zone: ${zone} - every time in this file is the factory's own clock`,
    `# Generated: ${dateTimeSecondsText(facts.generatedMs)}`,
    "#",
  ].map(csvCell);
}

const sameFactoryDay = (aMs: number, bMs: number) => formatDate(aMs) === formatDate(bMs);

/** The window label and the range; the end's date only when it is another factory day. */
export function periodText(label: string, startMs: number, endMs: number): string {
  const end = sameFactoryDay(startMs, endMs)
    ? formatTimeSeconds(endMs)
    : dateTimeSecondsText(endMs);
  const range = `${dateTimeSecondsText(startMs)} to ${end}`;
  return label.trim() === "" ? range : `${label} · ${range}`;
}

/** A stamp without seconds, as the picture shows it. */
export const dateTimeText = (instantMs: number) =>
  `${formatDate(instantMs)} ${formatTime(instantMs)}`;

const present = (value: number | undefined) => (value === undefined ? "" : value);

/** "0x0408" for 1032; empty without a fault word. */
export function faultWordText(faults: number | undefined): string {
  if (faults === undefined || !Number.isFinite(faults)) return "";
  return `0x${(faults >>> 0).toString(16).toUpperCase().padStart(4, "0")}`;
}

export interface CsvFacts {
  factoryName: string;
  factoryId: string;
  generatedMs: number;
}

export function speedHistoryCsv(
  points: readonly HistoryPoint[],
  machineName: string,
  facts: CsvFacts & { period: string },
): string {
  const zone = factoryTimeZone();
  const header = csvCommentHeader({ ...facts, report: "Machine speed history", machineName });
  const factoryTime = dateTimeSecondsTexts();
  const rows = [...points]
    .sort((a, b) => a.ts - b.ts)
    .map((point) => [
      machineName,
      isValidTimestamp(point.ts) ? new Date(point.ts).toISOString() : "",
      factoryTime(point.ts),
      point.rpm ?? "",
      present(point.counter),
      present(point.total),
      present(point.state),
      faultWordText(point.faults),
    ]);
  const columns = [
    "Machine",
    "Timestamp (UTC)",
    `Factory time (${zone})`,
    "RPM (blank when unavailable)",
    "Counter",
    "Total counter",
    "State",
    "Faults",
  ];
  return [...header, csvLines([columns, ...rows])].join("\n");
}

/** One machine of the fleet snapshot as it stood at the moment of the export. */
export interface FleetSnapshotRow {
  name: string;
  nodeId: string;
  gateway: string;
  status: string;
  rpm: string;
  counter: number | null;
  set: number;
  totalCount: number | null;
  completedRolls: number | null;
  efficiencyPct: number | null;
  worker: string;
  lastSeenMs: number;
  online: boolean;
}

const FLEET_SNAPSHOT_PERIOD = "Live - every machine as it stood at the moment below";

export function fleetSnapshotCsv(rows: readonly FleetSnapshotRow[], facts: CsvFacts): string {
  const zone = factoryTimeZone();
  const header = csvCommentHeader({
    ...facts,
    report: "Fleet snapshot",
    period: FLEET_SNAPSHOT_PERIOD,
  });
  const columns = [
    "Machine",
    "Node ID",
    "Gateway",
    "Status",
    "RPM",
    "Counter",
    "Set value",
    "Total counter",
    "Completed rolls",
    "Efficiency % (this shift)",
    "Worker",
    `Last seen - factory time (${zone})`,
    "Online",
  ];
  const lines = rows.map((row) => [
    row.name,
    row.nodeId,
    row.gateway,
    row.status,
    row.rpm,
    row.counter,
    row.set > 0 ? row.set : "",
    row.totalCount,
    row.completedRolls,
    row.efficiencyPct === null ? "" : row.efficiencyPct.toFixed(1),
    row.worker,
    row.lastSeenMs > 0 ? dateTimeSecondsText(row.lastSeenMs) : "",
    row.online ? "yes" : "no",
  ]);
  return [...header, csvLines([columns, ...lines])].join("\n");
}
