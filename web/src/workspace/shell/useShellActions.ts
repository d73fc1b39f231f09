// The workspace actions bound to this shell: they read the newest fleet and settings when they run,
// so their functions stay the same for the life of the workspace.
import { useMemo, useRef, type MutableRefObject } from "react";
import * as factoryAdmin from "../../account/factoryAdmin";
import { parseDesiredSpeeds } from "../../fleet/registry/desiredSpeeds";
import type { Fields } from "../../runtime/documents";
import { isObject } from "../../fleet/liveValues";
import { formatTime } from "../../runtime/format";
import type { PromptRequest } from "../dialog/promptRequest";
import {
  createMachineActions,
  type ActionCalls,
  type ActionSources,
  type MachineActions,
} from "../actions/machineActions";
import type { Toast } from "../toasts";
import type { LiveMachine } from "../../fleet/liveMachine";

const CLOUD_CALLS: ActionCalls = {
  renameMachine: factoryAdmin.renameMachine,
  renameGateway: factoryAdmin.renameGateway,
  renameFactory: factoryAdmin.renameFactory,
  claimGateway: factoryAdmin.claimGateway,
  savePeakRpm: factoryAdmin.savePeakRpm,
  savePeakRpmBulk: factoryAdmin.savePeakRpmBulk,
};

const textMap = (value: unknown): Record<string, string> => {
  const map: Record<string, string> = {};
  if (!isObject(value)) return map;
  for (const [key, text] of Object.entries(value))
    if (typeof text === "string" && text.trim() !== "") map[key] = text.trim();
  return map;
};

export interface ShellActionInput {
  factoryId: string;
  factoryName: string;
  machines: readonly LiveMachine[];
  config: Fields | null;
  serverOffsetMs: number;
  openDialog: (request: PromptRequest) => void;
  reportFailure: (title: string, error: unknown) => void;
  /** Filled once the view model offers its toast queue. */
  pushToast: MutableRefObject<(toast: Omit<Toast, "id">) => void>;
}

export function useShellActions(input: ShellActionInput): MachineActions {
  const latest = useRef(input);
  latest.current = input;
  return useMemo(
    () =>
      createMachineActions({
        read: (): ActionSources => {
          const { factoryId, factoryName, machines, config, serverOffsetMs } = latest.current;
          return {
            factoryId: factoryId || null,
            factoryName,
            machines,
            // The view model's selection is not the shell's: callers name their machine.
            chartSubject: undefined,
            renamedNodes: textMap(config?.renamed_nodes),
            renamedGateways: textMap(config?.renamed_gateways),
            desiredSpeeds: parseDesiredSpeeds(config?.machine_peak_rpm),
            serverNowMs: Date.now() + serverOffsetMs,
          };
        },
        calls: CLOUD_CALLS,
        openDialog: (request) => latest.current.openDialog(request),
        pushToast: (toast) => latest.current.pushToast.current(toast),
        reportFailure: (title, error) => latest.current.reportFailure(title, error),
        timeOfDay: formatTime,
      }),
    [],
  );
}
