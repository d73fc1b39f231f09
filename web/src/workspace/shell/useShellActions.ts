// The workspace actions bound to this shell: they read the newest fleet and settings when they run,
// so their functions stay the same for the life of the workspace.
import { useMemo, useRef, type MutableRefObject } from "react";
import * as factoryAdmin from "../../account/factoryAdmin";
import type { DesiredSpeed } from "../../fleet/registry/desiredSpeeds";
import type { Fields } from "../../runtime/documents";
import { formatTime } from "../../runtime/format";
import { isRecord } from "../../runtime/records";
import type { PromptRequest } from "../dialog/promptRequest";
import {
  createMachineActions,
  type ActionCalls,
  type ActionSources,
  type MachineActions,
} from "../actions/machineActions";
import { createShellActions, type WorkspaceActionRecord } from "../actions/shellActions";
import type { Toast } from "../toasts";
import type { LiveMachine } from "../../fleet/liveMachine";
import type { UserProfile } from "../../account/userProfile";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import { rosterClient } from "../../production/settingsCloudSources";
import { APP_VERSION } from "../../runtime/appVersion";
import { saveTextFile } from "../../runtime/saveFile";
import { renderChartPng } from "../../history/exports/chartPng";
import { saveCsvFile, savePngFile } from "../../history/exports/saveExport";
import { createChartActions } from "../actions/chartExports";

const CLOUD_CALLS: ActionCalls = {
  renameMachine: factoryAdmin.renameMachine,
  renameGateway: factoryAdmin.renameGateway,
  renameFactory: factoryAdmin.renameFactory,
  claimGateway: factoryAdmin.claimGateway,
  savePeakRpm: factoryAdmin.savePeakRpm,
  savePeakRpmBulk: factoryAdmin.savePeakRpmBulk,
};

/** The non-empty texts of a settings map, trimmed. */
export const textMap = (value: unknown): Record<string, string> => {
  const map: Record<string, string> = {};
  if (!isRecord(value)) return map;
  for (const [key, text] of Object.entries(value))
    if (typeof text === "string" && text.trim() !== "") map[key] = text.trim();
  return map;
};

export interface ShellActionInput {
  user: UserProfile;
  factoryId: string;
  factoryName: string;
  machines: readonly LiveMachine[];
  gatewaysOnline: number;
  shiftConfig: FactoryShiftConfig;
  online: boolean;
  config: Fields | null;
  desiredSpeeds: Readonly<Record<string, DesiredSpeed>>;
  serverOffsetMs: number;
  openDialog: (request: PromptRequest) => void;
  reportFailure: (title: string, error: unknown) => void;
  /** Filled by the view model: the selected machine, else the first of the floor order. */
  chartSubject: MutableRefObject<LiveMachine | undefined>;
  /** The chart's export menu shows "Drawing…" while a picture is drawn. */
  setChartImageBusy: (busy: boolean) => void;
  /** Filled once the view model offers its toast queue. */
  pushToast: MutableRefObject<(toast: Omit<Toast, "id">) => void>;
  signOut: () => Promise<void> | void;
  openAccountDialog: () => void;
  openShiftPlan: () => void;
  openTvMode: () => void;
  lockNow: () => void;
  showWelcomeTour: () => void;
}

export function useShellActions(input: ShellActionInput): WorkspaceActionRecord {
  const latest = useRef(input);
  latest.current = input;
  return useMemo(() => {
    const openDialog = (request: PromptRequest) => latest.current.openDialog(request);
    const pushToast = (toast: Omit<Toast, "id">) => latest.current.pushToast.current(toast);
    const reportFailure = (title: string, error: unknown) =>
      latest.current.reportFailure(title, error);
    // A machine that left the fleet since the last render is no subject.
    const chartSubject = () => {
      const subject = latest.current.chartSubject.current;
      return subject && latest.current.machines.includes(subject) ? subject : undefined;
    };
    const machineActions: MachineActions = createMachineActions({
      read: (): ActionSources => {
        const { factoryId, factoryName, machines, config, serverOffsetMs, desiredSpeeds } =
          latest.current;
        return {
          factoryId: factoryId || null,
          factoryName,
          machines,
          chartSubject: chartSubject(),
          renamedNodes: textMap(config?.renamed_nodes),
          renamedGateways: textMap(config?.renamed_gateways),
          desiredSpeeds,
          serverNowMs: Date.now() + serverOffsetMs,
        };
      },
      calls: CLOUD_CALLS,
      openDialog,
      pushToast,
      reportFailure,
      timeOfDay: formatTime,
    });
    const shellActions = createShellActions({
      factoryId: () => latest.current.factoryId || null,
      signOutOfApp: () => latest.current.signOut(),
      openAccountDialog: () => latest.current.openAccountDialog(),
      openShiftPlan: () => latest.current.openShiftPlan(),
      updateWorker: (factoryId, workerId, change) =>
        rosterClient.updateWorker(factoryId, workerId, change),
      diagnostics: () => {
        const now = latest.current;
        return {
          appVersion: APP_VERSION,
          email: now.user.email,
          role: now.user.role,
          factoryId: now.factoryId,
          factoryName: now.factoryName,
          gatewayIds: now.user.gateways,
          gatewaysOnline: now.gatewaysOnline,
          machines: now.machines,
          shiftConfig: now.shiftConfig,
          online: now.online,
          nowMs: Date.now() + now.serverOffsetMs,
          userAgent: typeof navigator === "undefined" ? null : navigator.userAgent,
        };
      },
      saveTextFile,
      openTvMode: () => latest.current.openTvMode(),
      lockNow: () => latest.current.lockNow(),
      showWelcomeTour: () => latest.current.showWelcomeTour(),
      openDialog,
      pushToast,
      reportFailure,
    });
    const chartActions = createChartActions({
      read: () => {
        const now = latest.current;
        return {
          subject: chartSubject(),
          factoryName: now.factoryName,
          factoryId: now.factoryId,
          serverNowMs: Date.now() + now.serverOffsetMs,
        };
      },
      saveCsvFile,
      savePngFile,
      renderChartPng,
      copyText: async (text) => {
        const clipboard = globalThis.navigator?.clipboard;
        if (!clipboard) throw new Error("This computer gives the app no clipboard.");
        await clipboard.writeText(text);
      },
      setImageBusy: (busy) => latest.current.setChartImageBusy(busy),
      pushToast,
      reportFailure,
    });
    return { ...machineActions, ...shellActions, ...chartActions };
  }, []);
}
