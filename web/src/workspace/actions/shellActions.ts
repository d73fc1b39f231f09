// The workspace actions that reach past the machines: signing out, the account dialog, the shift
// plan, a worker's details, the support report and the shell's own switches.
import type { RosterWorker } from "../../fleet/roster";
import type { SaveOutcome } from "../../runtime/saveFile";
import type { DiagnosticReportInput } from "../diagnosticReport";
import type { PromptAnswer, PromptRequest } from "../dialog/promptRequest";
import type { Toast } from "../toasts";
import type { ChartActions } from "./chartExports";
import { exportDiagnostics } from "./exportActions";
import type { MachineActions } from "./machineActions";

export interface ShellActionHost {
  factoryId: () => string | null;
  /** The application sign-out; it may fail. */
  signOutOfApp: () => Promise<void> | void;
  openAccountDialog: () => void;
  openShiftPlan: () => void;
  updateWorker: (
    factoryId: string,
    workerId: number,
    change: { name: string; phone: string },
  ) => Promise<void>;
  diagnostics: () => DiagnosticReportInput;
  saveTextFile: (fileName: string, text: string) => Promise<SaveOutcome>;
  openTvMode: () => void;
  lockNow: () => void;
  showWelcomeTour: () => void;
  openDialog: (request: PromptRequest) => void;
  pushToast: (toast: Omit<Toast, "id">) => void;
  reportFailure: (title: string, error: unknown) => void;
}

export interface ShellActions {
  signOut: () => Promise<void>;
  changePassword: () => void;
  editShiftPlan: () => void;
  editWorker: (worker: RosterWorker) => void;
  exportDiagnostics: () => Promise<void>;
  showWelcomeTour: () => void;
  openTvMode: () => void;
  lockNow: () => void;
}

/** The one record of actions the shell hands the view model. */
export type WorkspaceActionRecord = MachineActions & ShellActions & ChartActions;

const answerText = (answer: PromptAnswer) => (typeof answer === "string" ? answer.trim() : "");

export function createShellActions(host: ShellActionHost): ShellActions {
  const editWorker = (worker: RosterWorker) => {
    const factoryId = host.factoryId();
    if (!factoryId) return;
    const id = worker.worker_id;
    const called = (name: string) => name.trim() || `Worker ${id}`;
    host.openDialog({
      kind: "prompt",
      title: `Edit ${called(worker.name)}`,
      message: `Panel code ${id} cannot be changed — it is what the machines and every past shift record refer to.`,
      label: "FULL NAME",
      value: worker.name,
      confirmLabel: "Next",
      onConfirm: (first) => {
        const name = answerText(first);
        if (name === "") throw new Error("Full name is required.");
        host.openDialog({
          kind: "prompt",
          title: `Edit ${called(name)}`,
          message: "Phone number, if you keep one. Leave it empty to clear it.",
          label: "PHONE (OPTIONAL)",
          value: worker.phone ?? "",
          allowEmpty: true,
          confirmLabel: "Save worker",
          onConfirm: async (second) => {
            try {
              await host.updateWorker(factoryId, id, { name, phone: answerText(second) });
            } catch (error) {
              host.reportFailure("Could not save the worker", error);
              return;
            }
            host.pushToast({
              kind: "info",
              title: "Worker saved",
              body: `${called(name)}'s details are saved. Panel code ${id} stays the same.`,
            });
          },
        });
      },
    });
  };

  return {
    signOut: async () => {
      try {
        await host.signOutOfApp();
      } catch (error) {
        host.reportFailure("Could not sign out", error);
      }
    },
    changePassword: host.openAccountDialog,
    editShiftPlan: host.openShiftPlan,
    editWorker,
    exportDiagnostics: () =>
      exportDiagnostics({
        read: host.diagnostics,
        saveTextFile: host.saveTextFile,
        pushToast: host.pushToast,
        reportFailure: host.reportFailure,
      }),
    showWelcomeTour: host.showWelcomeTour,
    openTvMode: host.openTvMode,
    lockNow: host.lockNow,
  };
}
