// Renaming a machine from its card or its page: the prompt, the duplicate check and the write.
import { useCallback, useRef } from "react";
import { isDuplicateMachineRename, renameMachine } from "../account/factoryAdmin";
import type { LiveMachine } from "../fleet/liveMachine";
import { machineDisplayName, machineKey } from "../fleet/machineIdentity";
import type { PromptAnswer, PromptRequest } from "../workspace/dialog/promptRequest";
import { renameMachinePrompt } from "./machinePrompts";

/** Opens the rename prompt of the machine with the live key; nothing without a factory. */
export function useMachineRename(
  machines: readonly LiveMachine[],
  factoryId: string | null | undefined,
  openDialog: (request: PromptRequest) => void,
): (key: string) => void {
  const machinesRef = useRef(machines);
  machinesRef.current = machines;
  return useCallback(
    (key: string) => {
      const machine = machinesRef.current.find((m) => machineKey(m) === key);
      if (!machine || !factoryId) return;
      const save = async (answer: PromptAnswer) => {
        const name = typeof answer === "string" ? answer.trim() : "";
        const renames: Record<string, string> = {};
        for (const m of machinesRef.current) if (m.machineName) renames[m.nodeId] = m.machineName;
        const ids = machinesRef.current.map((m) => m.nodeId);
        if (
          name !== machine.nodeId &&
          isDuplicateMachineRename(name, machine.nodeId, ids, renames)
        ) {
          throw new Error("That name is already used by another machine. Pick a different one.");
        }
        await renameMachine(factoryId, machine.nodeId, name);
      };
      openDialog(renameMachinePrompt(machine.nodeId, machineDisplayName(machine), save));
    },
    [openDialog, factoryId],
  );
}
