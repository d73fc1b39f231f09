// An in-memory maintenance function for tests: it keeps the records, can hold answers back or fail
// them, and refuses a log save whose stamp moved, as the cloud does.
import { vi } from "vitest";
import { ApiReplyError } from "../../runtime/httpClient";
import type { MaintenanceClient } from "./maintenanceClient";
import type { MachinePart, MaintenanceAlert, ServiceLog } from "./maintenanceRecords";
import { LOG_CHANGED_TEXT } from "./useServiceLogEditor";

export function reminder(fields: Partial<MaintenanceAlert> & { id: string }): MaintenanceAlert {
  return {
    name: fields.id,
    mode: "addon",
    threshold: 10_000,
    targetTotal: 10_000,
    status: "armed",
    dueAt: "",
    acknowledgedAt: "",
    pushEnabled: false,
    machineKey: "GW1_N1",
    nodeId: "N1",
    gatewayUid: "GW1",
    ...fields,
  };
}

export function fakeMaintenanceClient() {
  const store = {
    alerts: [] as MaintenanceAlert[],
    parts: new Map<string, MachinePart[]>(),
    logs: new Map<string, ServiceLog>(),
    failReads: false,
    failSave: null as Error | null,
    stamps: 0,
    /** Runs after each getLog answers, to let another writer step in. */
    afterGetLog: null as null | (() => void),
  };
  const failed = () => new Error("offline");
  const client: MaintenanceClient = {
    listAlerts: vi.fn(async () => {
      if (store.failReads) throw failed();
      return store.alerts;
    }),
    listAccessories: vi.fn(async (_factory: string, key: string) => {
      if (store.failReads) throw failed();
      return store.parts.get(key) ?? [];
    }),
    getLog: vi.fn(async (_factory: string, key: string) => {
      if (store.failReads) throw failed();
      const log = store.logs.get(key) ?? null;
      store.afterGetLog?.();
      return log;
    }),
    upsertAlert: vi.fn(async () => undefined),
    acknowledgeAlert: vi.fn(async () => undefined),
    deleteAlert: vi.fn(async () => undefined),
    bulkCreateAlerts: vi.fn(async () => ({ count: 0, errors: [] })),
    upsertAccessory: vi.fn(async () => undefined),
    deleteAccessory: vi.fn(async () => undefined),
    saveLog: vi.fn(async (_factory, machine, sheet, expected) => {
      if (store.failSave) throw store.failSave;
      const stored = store.logs.get(machine.machineKey);
      if ((stored?.updatedAt ?? "") !== expected)
        throw new ApiReplyError(LOG_CHANGED_TEXT, 409, {
          code: "LOG_CHANGED",
          error: LOG_CHANGED_TEXT,
        });
      store.stamps += 1;
      const saved = { ...sheet, updatedAt: `stamp-${store.stamps}` };
      store.logs.set(machine.machineKey, saved);
      return saved;
    }),
  };
  return { client, store };
}
