// The machine set-up pieces the app hands the shell: the prompt controller, the badge and the
// panel. The shell feeds them; the screens' layer draws them.
import type { ComponentType } from "react";
import type { LiveMachine } from "../../fleet/liveMachine";
import type { MachineRegistryState } from "../../fleet/registry/useMachineRegistry";
import type { Toast } from "../toasts";

export interface SetupPromptHost {
  factoryId: string;
  /** The waiting panels. */
  queue: readonly { slave_uid: string; since_ms: number }[];
  registryReady: boolean;
  promptDisabled: boolean;
  signedIn: boolean;
  authLoading: boolean;
  appVisible: boolean;
  /** The wall display runs. */
  displayMode: boolean;
  busy: boolean;
  promptOpen: boolean;
  onOpen: () => void;
  /** The server-corrected clock: the panels' arrival times are the cloud's. */
  serverNow: () => number;
}

export interface SetupPromptHandle {
  /** The panel closed: what it asked about is put off. */
  onClosed: () => void;
}

export interface RegistryPanelHost {
  registry: Pick<
    MachineRegistryState,
    "queue" | "machines" | "assign" | "createAndAssign" | "bulkCreateAndAssign" | "retirePanel"
  >;
  machines: readonly LiveMachine[];
  renamedNodes: Readonly<Record<string, string>>;
  gatewayName: (gatewayUid: string) => string;
  nowMs: number;
  onClose: () => void;
  onToast: (toast: Omit<Toast, "id">) => void;
}

export interface PanelSetupViews {
  /** A hook: the list the app hands in never changes while the shell runs. */
  useSetupPrompt: (host: SetupPromptHost) => SetupPromptHandle;
  Badge: ComponentType<{ count: number; open: () => void }>;
  Panel: ComponentType<RegistryPanelHost>;
}

const NO_PROMPT: SetupPromptHandle = { onClosed: () => {} };

/** Without set-up pieces nothing prompts. */
export const useNoSetupPrompt = (): SetupPromptHandle => NO_PROMPT;
