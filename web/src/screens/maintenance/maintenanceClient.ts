// The one cloud function behind reminders, parts and service logs.
import { isFiniteNumber } from "../../fleet/liveValues";
import { endpointUrl } from "../../runtime/cloudConfig";
import { postJson, readApiReply, type ApiReply } from "../../runtime/httpClient";
import { isRecord } from "../../runtime/records";
import {
  readAlerts,
  readParts,
  readServiceLog,
  type MachinePart,
  type MaintenanceAlert,
  type ServiceLog,
  type SheetColumn,
  type SheetRow,
} from "./maintenanceRecords";
// The forms that write these records say what a record carries.
import type {
  FormMachine as MaintenanceMachine,
  ReminderFields,
} from "../../workspace/form/formSubmit";

export interface BulkResult {
  count: number;
  errors: string[];
}

export interface MaintenanceClient {
  listAlerts(factoryId: string): Promise<MaintenanceAlert[]>;
  listAccessories(factoryId: string, machineKey: string): Promise<MachinePart[]>;
  getLog(factoryId: string, machineKey: string): Promise<ServiceLog | null>;
  upsertAlert(
    factoryId: string,
    machine: MaintenanceMachine,
    fields: ReminderFields & { currentTotal: number | null; alertId?: string },
  ): Promise<void>;
  acknowledgeAlert(factoryId: string, alertId: string): Promise<void>;
  deleteAlert(factoryId: string, alertId: string): Promise<void>;
  bulkCreateAlerts(
    factoryId: string,
    alerts: (MaintenanceMachine & ReminderFields)[],
  ): Promise<BulkResult>;
  upsertAccessory(
    factoryId: string,
    machine: MaintenanceMachine,
    part: Omit<MachinePart, "id"> & { id?: string },
  ): Promise<void>;
  deleteAccessory(factoryId: string, accessoryId: string): Promise<void>;
  /** `expectedUpdatedAt` is the stamp the draft began from ("" for no stored log). */
  saveLog(
    factoryId: string,
    machine: MaintenanceMachine,
    sheet: { columns: SheetColumn[]; rows: SheetRow[] },
    expectedUpdatedAt: string,
  ): Promise<ServiceLog | null>;
}

export function maintenanceFailedText(status: number): string {
  return `Maintenance request failed (${status})`;
}

async function call(action: string, factoryId: string, fields: object = {}): Promise<ApiReply> {
  const response = await postJson(endpointUrl("maintenanceCRUD"), {
    action,
    factory_id: factoryId,
    ...fields,
  });
  return readApiReply(response, maintenanceFailedText(response.status));
}

const machineFields = (machine: MaintenanceMachine) => ({
  gateway_uid: machine.gatewayUid,
  node_id: machine.nodeId,
  machine_key: machine.machineKey,
});

const reminderFields = (fields: ReminderFields) => ({
  name: fields.name,
  mode: fields.mode,
  threshold: fields.threshold,
  push_enabled: fields.pushEnabled === true,
});

export const maintenanceClient: MaintenanceClient = {
  async listAlerts(factoryId) {
    return readAlerts((await call("listAlerts", factoryId)).alerts);
  },
  async listAccessories(factoryId, machineKey) {
    return readParts(
      (await call("listAccessories", factoryId, { machine_key: machineKey })).accessories,
    );
  },
  async getLog(factoryId, machineKey) {
    return readServiceLog((await call("getLog", factoryId, { machine_key: machineKey })).log);
  },
  async upsertAlert(factoryId, machine, fields) {
    await call("upsertAlert", factoryId, {
      ...machineFields(machine),
      ...reminderFields(fields),
      current_total: fields.currentTotal,
      ...(fields.alertId ? { alert_id: fields.alertId } : {}),
    });
  },
  async acknowledgeAlert(factoryId, alertId) {
    await call("acknowledgeAlert", factoryId, { alert_id: alertId });
  },
  async deleteAlert(factoryId, alertId) {
    await call("deleteAlert", factoryId, { alert_id: alertId });
  },
  async bulkCreateAlerts(factoryId, alerts) {
    const reply = await call("bulkCreateAlerts", factoryId, {
      alerts: alerts.map((alert) => ({ ...machineFields(alert), ...reminderFields(alert) })),
    });
    const errors = Array.isArray(reply.errors) ? reply.errors : [];
    return {
      count: isFiniteNumber(reply.count) ? reply.count : 0,
      errors: errors.flatMap((entry: unknown) =>
        isRecord(entry) && typeof entry.error === "string" && entry.error !== ""
          ? [entry.error]
          : [],
      ),
    };
  },
  async upsertAccessory(factoryId, machine, part) {
    await call("upsertAccessory", factoryId, {
      ...machineFields(machine),
      title: part.title,
      columns: part.columns,
      values: part.values,
      ...(part.id ? { accessory_id: part.id } : {}),
    });
  },
  async deleteAccessory(factoryId, accessoryId) {
    await call("deleteAccessory", factoryId, { accessory_id: accessoryId });
  },
  async saveLog(factoryId, machine, sheet, expectedUpdatedAt) {
    const reply = await call("saveLog", factoryId, {
      ...machineFields(machine),
      columns: sheet.columns,
      rows: sheet.rows,
      expected_updated_at: expectedUpdatedAt,
    });
    return readServiceLog(reply.log);
  },
};
