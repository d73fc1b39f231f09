// The every-machine desired-RPM dialog without its drawing: rows, drafts, changes and the save.
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayName } from "../../fleet/machineIdentity";
import {
  DESIRED_RPM_MAX,
  DESIRED_RPM_MIN,
  parseDesiredRpm,
  type DesiredSpeed,
} from "../../fleet/registry/desiredSpeeds";

export interface DesiredRpmRow {
  nodeId: string;
  name: string;
  /** A positive live RPM, else null. */
  liveRpm: number | null;
  saved: DesiredSpeed | undefined;
}

/** Node id → the box's text; a node without an entry shows its saved RPM. */
export type DesiredRpmDrafts = Readonly<Record<string, string>>;

export interface DesiredRpmChanges {
  sets: ReadonlyMap<string, string>;
  clears: readonly string[];
  count: number;
}

export function desiredRpmRows(
  ordered: readonly LiveMachine[],
  saved: Readonly<Record<string, DesiredSpeed>>,
): DesiredRpmRow[] {
  return ordered.map((machine) => ({
    nodeId: machine.nodeId,
    name: machineDisplayName(machine),
    liveRpm:
      typeof machine.rpm === "number" && Number.isFinite(machine.rpm) && machine.rpm > 0
        ? machine.rpm
        : null,
    saved: Object.hasOwn(saved, machine.nodeId) ? saved[machine.nodeId] : undefined,
  }));
}

export function searchDesiredRpmRows(
  rows: readonly DesiredRpmRow[],
  search: string,
): readonly DesiredRpmRow[] {
  const q = search.trim().toLowerCase();
  if (!q) return rows;
  return rows.filter(
    (row) => row.name.toLowerCase().includes(q) || row.nodeId.toLowerCase().includes(q),
  );
}

const savedText = (row: DesiredRpmRow) => (row.saved ? String(row.saved.rpm) : "");

/** What the row's box shows. */
export function desiredRpmBoxText(row: DesiredRpmRow, drafts: DesiredRpmDrafts): string {
  return Object.hasOwn(drafts, row.nodeId) ? drafts[row.nodeId] : savedText(row);
}

/** The draft taken from a running machine's speed, kept within range. */
export function liveRpmDraft(liveRpm: number): string {
  return Math.min(DESIRED_RPM_MAX, liveRpm).toFixed(1);
}

/** Only running machines without a saved value whose box is still empty. */
export function fillEmptyFromCurrentRpm(
  rows: readonly DesiredRpmRow[],
  drafts: DesiredRpmDrafts,
): DesiredRpmDrafts {
  const filled: Record<string, string> = { ...drafts };
  for (const row of rows) {
    if (row.liveRpm === null || row.liveRpm < DESIRED_RPM_MIN || row.saved) continue;
    if ((drafts[row.nodeId] ?? "").trim() !== "") continue;
    filled[row.nodeId] = liveRpmDraft(row.liveRpm);
  }
  return filled;
}

/** Texts are compared: "28.0" typed for a saved 28 is a change. */
export function diffDesiredRpmDrafts(
  rows: readonly DesiredRpmRow[],
  drafts: DesiredRpmDrafts,
): DesiredRpmChanges {
  const sets = new Map<string, string>();
  const clears: string[] = [];
  for (const row of rows) {
    if (!Object.hasOwn(drafts, row.nodeId)) continue;
    const draft = drafts[row.nodeId].trim();
    if (draft !== "" && draft !== savedText(row)) sets.set(row.nodeId, draft);
    else if (draft === "" && row.saved) clears.push(row.nodeId);
  }
  return { sets, clears, count: sets.size + clears.length };
}

export function desiredRpmMetaLine(
  rows: readonly DesiredRpmRow[],
  changes: DesiredRpmChanges,
): string {
  const saved = rows.filter((row) => row.saved).length;
  const line = `${saved} of ${rows.length} set`;
  if (changes.count === 0) return line;
  return `${line} · ${changes.count} change${changes.count === 1 ? "" : "s"} not saved yet`;
}

export type DesiredRpmPeaks =
  { ok: true; peaks: Record<string, number | null> } | { ok: false; error: string };

/** Every set is read as the single prompt reads it, so both store the same value for the same typing. */
export function desiredRpmPeaks(
  rows: readonly DesiredRpmRow[],
  changes: DesiredRpmChanges,
): DesiredRpmPeaks {
  const peaks: Record<string, number | null> = {};
  const bad: string[] = [];
  for (const row of rows) {
    const typed = changes.sets.get(row.nodeId);
    if (typed === undefined) continue;
    const rpm = parseDesiredRpm(typed);
    if (rpm === undefined) bad.push(row.name);
    else peaks[row.nodeId] = rpm;
  }
  if (bad.length > 0)
    return {
      ok: false,
      error:
        `Nothing was saved. Use a number from ${DESIRED_RPM_MIN} to ${DESIRED_RPM_MAX}, ` +
        `or leave the box empty to remove one — check ${bad.join(", ")}.`,
    };
  for (const nodeId of changes.clears) peaks[nodeId] = null;
  return { ok: true, peaks };
}
