// Which roster workers the Workers screen lists: the active ones that match its search.
import type { RosterWorker } from "../fleet/roster";

/** The worker's code as the screen writes it: "w" and the id in four digits. */
export function workerCode(workerId: number): string {
  return `w${String(workerId).padStart(4, "0")}`;
}

export function workersMatchingQuery(
  roster: readonly RosterWorker[],
  query: string,
): RosterWorker[] {
  const wanted = query.trim().toLowerCase();
  return roster.filter(
    (worker) =>
      worker.status !== "inactive" &&
      (wanted === "" ||
        worker.name.toLowerCase().includes(wanted) ||
        workerCode(worker.worker_id).includes(wanted)),
  );
}
