import type { WorkspaceInputs } from "./types";

/** The inputs of subsystems that are not in the workspace yet, at their empty values. */
export const ABSENT_INPUTS = {
  walkthroughHelp: null,
  timeline: null,
  detail: null,
  historyDetail: null,
  popupDetail: null,
  chart: null,
  inboxSources: [],
  alertsLoading: false,
  maintenance: null,
  workerForms: null,
  maintenanceForms: null,
  orders: null,
  performance: null,
} as const satisfies Partial<WorkspaceInputs>;
