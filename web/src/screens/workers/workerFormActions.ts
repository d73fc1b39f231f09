// The calls the Add worker and Bulk add workers forms make: the roster client's, with the
// roster as last delivered deciding which ids are taken while the user types.
import type { RosterClient, RosterWorker } from "../../fleet/roster";
import type { WorkerFormActions } from "../../workspace/form/formSubmit";

export function workerFormActions(
  client: Pick<RosterClient, "createWorker" | "createWorkersBulk">,
  roster: () => readonly RosterWorker[],
): WorkerFormActions {
  return {
    createWorker: (factoryId, worker) => client.createWorker(factoryId, worker),
    createWorkersBulk: (factoryId, workers) => client.createWorkersBulk(factoryId, workers),
    isWorkerIdTaken: (workerId) => roster().some((worker) => worker.worker_id === workerId),
  };
}
