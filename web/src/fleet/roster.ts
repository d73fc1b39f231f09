// The factory's worker roster: reading stored workers, the form check, and the roster client.
import { readApiReply } from "../runtime/httpClient";
import { isRecord } from "../runtime/records";

export const MIN_WORKER_ID = 1;
export const MAX_WORKER_ID = 999;
export const DEMO_WORKER_ID = 999;

export interface RosterWorker {
  worker_id: number;
  name: string;
  phone?: string;
  status: "active" | "inactive";
  is_demo?: true;
  created_at?: number;
  updated_at?: number;
}

const GONE_STATUSES = ["deleted", "terminated", "resigned"];

export function isGoneWorkerStatus(status: unknown): boolean {
  return typeof status === "string" && GONE_STATUSES.includes(status.trim().toLowerCase());
}

function text(value: unknown): string {
  return typeof value === "string" ? value : typeof value === "number" ? String(value) : "";
}

function nonZeroNumber(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) && value !== 0 ? value : undefined;
}

function toRosterWorker(raw: Record<string, unknown>): RosterWorker {
  const id = Number(raw.worker_id);
  const worker: RosterWorker = {
    worker_id:
      typeof raw.worker_id === "number" || typeof raw.worker_id === "string"
        ? Number.isFinite(id)
          ? id
          : 0
        : 0,
    name: text(raw.name),
    status: raw.status === "inactive" ? "inactive" : "active",
  };
  const phone = text(raw.phone);
  if (phone !== "") worker.phone = phone;
  if (raw.is_demo === true) worker.is_demo = true;
  const created = nonZeroNumber(raw.created_at);
  const updated = nonZeroNumber(raw.updated_at);
  if (created !== undefined) worker.created_at = created;
  if (updated !== undefined) worker.updated_at = updated;
  return worker;
}

/** Stored worker records as the roster: gone workers dropped, ordered by worker id. */
export function rosterFromRecords(records: readonly unknown[]): RosterWorker[] {
  return records
    .filter(isRecord)
    .filter((record) => !isGoneWorkerStatus(record.status))
    .map(toRosterWorker)
    .sort((a, b) => a.worker_id - b.worker_id);
}

export interface WorkerForm {
  workerId: string;
  name: string;
}

export function validateWorkerForm(form: WorkerForm): string | null {
  const idText = form.workerId.trim();
  if (idText === "") return "Worker ID is required.";
  const id = /^\d+$/.test(idText) ? Number(idText) : Number.NaN;
  if (!Number.isInteger(id) || id < MIN_WORKER_ID || id > MAX_WORKER_ID) {
    return `Worker ID must be a whole number from ${MIN_WORKER_ID} to ${MAX_WORKER_ID}.`;
  }
  if (id === DEMO_WORKER_ID) return "999 is the built-in Demo Worker and cannot be reused.";
  if (form.name.trim() === "") return "Full name is required.";
  return null;
}

export interface NewWorker {
  worker_id: number;
  name: string;
  phone?: string;
}

/** A bulk create's answer as the cloud gives it: the new ids and the rows it refused. */
export interface BulkCreateAnswer {
  created?: unknown;
  conflicts?: unknown;
}

export interface RosterClient {
  listWorkers(factoryId: string): Promise<unknown[]>;
  createWorker(factoryId: string, worker: NewWorker): Promise<void>;
  createWorkersBulk(factoryId: string, workers: readonly NewWorker[]): Promise<BulkCreateAnswer>;
  updateWorker(
    factoryId: string,
    workerId: number,
    change: { name: string; phone?: string },
  ): Promise<void>;
}

/** `send` posts one JSON body to `operatorCRUD` through the authorised client. */
export function createRosterClient(
  send: (body: Record<string, unknown>) => Promise<Response>,
): RosterClient {
  const call = async (body: Record<string, unknown>) => readApiReply(await send(body));
  return {
    async listWorkers(factoryId) {
      const reply = await call({ action: "list", factory_id: factoryId });
      return Array.isArray(reply.operators) ? (reply.operators as unknown[]) : [];
    },
    async createWorker(factoryId, worker) {
      await call({
        action: "create",
        factory_id: factoryId,
        worker_id: worker.worker_id,
        name: worker.name,
        phone: worker.phone ?? "",
      });
    },
    async createWorkersBulk(factoryId, workers) {
      const reply = await call({ action: "bulkCreate", factory_id: factoryId, operators: workers });
      return { created: reply.created, conflicts: reply.conflicts };
    },
    async updateWorker(factoryId, workerId, change) {
      if (workerId === DEMO_WORKER_ID)
        throw new Error("The Demo Worker card is built in and cannot be edited.");
      const name = change.name.trim();
      if (name === "") throw new Error("Full name is required.");
      await call({
        action: "update",
        factory_id: factoryId,
        worker_id: workerId,
        name,
        phone: (change.phone ?? "").trim(),
      });
    },
  };
}
