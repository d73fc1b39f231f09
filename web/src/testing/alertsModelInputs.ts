// The Alerts screen model's inputs around a list of alert lines, every action a spy.
import { vi } from "vitest";
import { groupAlertEntries, NO_ALERT_DECISIONS, type AlertDecisions } from "../alerts/alertGroups";
import type { InboxSwitches } from "../alerts/alertKinds";
import { watchedMachineTally, type AlertsModelInputs } from "../screens/alerts/alertsModel";
import type { AlertSource } from "../alerts/alertSource";

export const ALL_LISTED: InboxSwitches = {
  "stopped-too-long": true,
  "slow-to-clear": true,
  "speed-change": true,
  fault: true,
  offline: true,
  online: true,
  roll: true,
};

export function alertsModelInputs(
  sources: readonly AlertSource[],
  nowMs: number,
  fields: Partial<AlertsModelInputs> & { decisions?: Partial<AlertDecisions> } = {},
): AlertsModelInputs {
  const { decisions, ...rest } = fields;
  const at = rest.nowMs ?? nowMs;
  return {
    entries: groupAlertEntries({
      sources,
      decisions: { ...NO_ALERT_DECISIONS, ...decisions },
      nowMs: at,
    }),
    scope: "all",
    category: "all",
    setScope: vi.fn(),
    setCategory: vi.fn(),
    openKey: null,
    toggleOpen: vi.fn(),
    actions: { setArchived: vi.fn(), snooze: vi.fn(), archiveAll: vi.fn() },
    openMachine: vi.fn(),
    openMaintenance: vi.fn(),
    shiftEndMs: null,
    coverage: watchedMachineTally([{ status: "running" }]),
    machineNameOf: () => null,
    nowMs: at,
    loading: false,
    listed: ALL_LISTED,
    maintenanceListed: true,
    ...rest,
  };
}
