// The Live screen's queue of rolls finishing next, and what it says when it is empty.
import { machineDisplayName, machineKey } from "../../../fleet/machineIdentity";
import { isConnectedStatus } from "../../../fleet/status";
import { formatGroupedNumber } from "../../../runtime/format";
import { machineStatusWord } from "../../../workspace/shared/machineWords";
import { barWidthPercent } from "../../../workspace/shared/viewText";
import { formatMinutes } from "../../../production/durationTexts";
import type { ShiftRollEntry } from "../../../production/liveShiftSummary";
import { rollProgress } from "../../../production/productionFigures";
import {
  formatRollFinish,
  rollFinishCaveat,
  rollFinishEstimate,
  type RollFinishEstimate,
} from "../../../production/rollFinish";

export const QUEUE_FROM_PCT = 55;
export const URGENT_FROM_PCT = 90;
export const QUEUE_ROWS = 6;

export interface RollQueueRow {
  name: string;
  hall: string;
  pct: string;
  w: string;
  eta: string;
  etaNote: string;
  left: string;
  tip: string;
  urgent: boolean;
  ink: string;
  fill: string;
  go: () => void;
}

export interface RollQueueInput {
  entries: readonly ShiftRollEntry[];
  openMachine: (key: string) => void;
  nowMs: number;
}

const URGENT_FILL = "linear-gradient(90deg,var(--stop),var(--flt))";
const CALM_FILL = "linear-gradient(90deg,var(--cy),var(--ind))";

function finishOf(entry: ShiftRollEntry, nowMs: number): RollFinishEstimate {
  const { m, tally } = entry;
  return rollFinishEstimate({
    counter: m.count1,
    set: m.target1,
    rpm: m.rpm,
    rollStartMs: tally.currentRollStartMs,
    rollStartCounter: tally.currentRollStartCounter,
    nowMs,
  });
}

interface Ranked {
  row: RollQueueRow;
  rounded: number;
  minutes: number;
}

export function buildRollQueue(input: RollQueueInput): RollQueueRow[] {
  const ranked: Ranked[] = [];
  for (const entry of input.entries) {
    const { m, status } = entry;
    const progress = rollProgress(m.count1, m.target1);
    if (!isConnectedStatus(status) || progress.pct === null || progress.pct < QUEUE_FROM_PCT)
      continue;
    const running = status === "running";
    const word = machineStatusWord(m, status);
    const estimate = running ? finishOf(entry, input.nowMs) : null;
    const eta = estimate ? formatRollFinish(estimate, formatMinutes) : word.word;
    const urgent = progress.pct >= URGENT_FROM_PCT;
    const rounded = Math.round(progress.pct);
    const name = machineDisplayName(m);
    const hall = m.gatewayName || m.gatewayUid;
    const left = formatGroupedNumber(progress.remaining ?? 0);
    const key = machineKey(m);
    ranked.push({
      rounded,
      minutes: estimate?.minutes ?? Number.POSITIVE_INFINITY,
      row: {
        name,
        hall,
        pct: `${rounded}%`,
        w: barWidthPercent(progress.pct),
        eta,
        etaNote: estimate ? rollFinishCaveat(estimate) : "",
        left,
        tip: [
          name,
          hall,
          `${rounded}% of set value`,
          `${left} left`,
          estimate ? `about ${eta}` : word.word,
        ].join(" · "),
        urgent,
        ink: !running ? word.meta.v : urgent ? "var(--stop)" : "var(--cy)",
        fill: urgent ? URGENT_FILL : CALM_FILL,
        go: () => input.openMachine(key),
      },
    });
  }
  ranked.sort(
    (a, b) =>
      b.rounded - a.rounded ||
      (a.minutes === b.minutes ? 0 : a.minutes < b.minutes ? -1 : 1) ||
      (a.row.name < b.row.name ? -1 : a.row.name > b.row.name ? 1 : 0),
  );
  return ranked.slice(0, QUEUE_ROWS).map((item) => item.row);
}

/** The sentence shown in place of an empty queue; empty while the queue has rows. */
export function rollQueueEmpty(
  entries: readonly ShiftRollEntry[],
  rows: readonly RollQueueRow[],
  nowMs: number,
): string {
  if (rows.length > 0) return "";
  const running = entries.filter((entry) => entry.status === "running");
  if (running.length === 0) return "No machine is running, so no roll is on its way.";
  let furthest: { entry: ShiftRollEntry; pct: number } | undefined;
  for (const entry of running) {
    const pct = rollProgress(entry.m.count1, entry.m.target1).pct;
    if (pct !== null && (!furthest || pct > furthest.pct)) furthest = { entry, pct };
  }
  if (!furthest) {
    const setWithoutCounter = running.some(
      (entry) => entry.m.target1 > 0 && typeof entry.m.count1 !== "number",
    );
    return setWithoutCounter
      ? "Nothing to count down to yet — no running machine has sent both a set value and a counter reading."
      : "Nothing to count down to yet — no machine has a set value the panel can measure a roll against.";
  }
  const estimate = finishOf(furthest.entry, nowMs);
  const minutes = estimate.minutes;
  const away =
    minutes === null
      ? ""
      : estimate.basis === "observed"
        ? `, about ${formatMinutes(minutes)} away`
        : `, maybe ${formatMinutes(minutes)} away if it keeps this speed`;
  return `No roll is close yet. ${machineDisplayName(furthest.entry.m)} is furthest along at ${Math.round(furthest.pct)}%${away} — rolls appear here once they pass ${QUEUE_FROM_PCT}%.`;
}
