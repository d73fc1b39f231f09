// The Workers screen's sort orders. The demo worker goes after everybody else except in plain
// alphabetical order, and every order ends on the name, then the id, so it never wobbles.
import { WORKER_SORTS, type WorkerSort } from "../../workspace/workspacePrefs";
import type { WorkerFacts } from "../../workers/workerFacts";

export interface WorkerSortText {
  label: string;
  tip: string;
}

export const WORKER_SORT_TEXTS: Readonly<Record<WorkerSort, WorkerSortText>> = {
  "needs-a-look": {
    label: "Needs a look",
    tip: "Whoever's machines are losing the most time, first",
  },
  "best-first": {
    label: "Best first",
    tip: "Highest run time first, and workers with no figure last",
  },
  "most-hours": {
    label: "Most hours",
    tip: "Most hours on a machine over the last thirty days, first",
  },
  "a-to-z": { label: "Name A–Z", tip: "Plain alphabetical order" },
};

export function nextWorkerSort(sort: WorkerSort): WorkerSort {
  return WORKER_SORTS[(WORKER_SORTS.indexOf(sort) + 1) % WORKER_SORTS.length];
}

/** The name the card shows: the roster's, else "W" and the four-digit id. */
export function workerDisplayName(facts: Pick<WorkerFacts, "op">): string {
  return facts.op.name.trim() || `W${String(facts.op.worker_id).padStart(4, "0")}`;
}

const byName = (a: WorkerFacts, b: WorkerFacts) =>
  workerDisplayName(a).localeCompare(workerDisplayName(b)) || a.op.worker_id - b.op.worker_id;

/** The achieved percentage, or null without a figure. */
const pctOf = (f: WorkerFacts) => (f.numbers.machineCount > 0 ? f.numbers.achievedPct : null);

const ORDERS: Readonly<
  Record<Exclude<WorkerSort, "a-to-z">, (a: WorkerFacts, b: WorkerFacts) => number>
> = {
  "most-hours": (a, b) => (b.attendance?.hours30 ?? 0) - (a.attendance?.hours30 ?? 0),
  "best-first": (a, b) => {
    const pa = pctOf(a);
    const pb = pctOf(b);
    if (pa === null || pb === null) return (pa === null ? 1 : 0) - (pb === null ? 1 : 0);
    return pb - pa;
  },
  "needs-a-look": (a, b) =>
    (a.since === null ? 1 : 0) - (b.since === null ? 1 : 0) || b.lossMs - a.lossMs,
};

export function sortWorkers(facts: readonly WorkerFacts[], sort: WorkerSort): WorkerFacts[] {
  if (sort === "a-to-z") return [...facts].sort(byName);
  const order = ORDERS[sort];
  return [...facts].sort(
    (a, b) => Number(a.isDemo) - Number(b.isDemo) || order(a, b) || byName(a, b),
  );
}
