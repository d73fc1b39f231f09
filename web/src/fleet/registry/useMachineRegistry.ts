import { useEffect, useMemo, useState } from "react";
import type { ApiReply } from "../../runtime/httpClient";
import {
  NO_FACTORY_TEXT,
  EMPTY_REGISTRY_VIEW,
  type RegistryCall,
  RegistryController,
  type RegistryView,
} from "./registryController";
import type { NamedPanel } from "./registryNames";

export interface RegistrySources {
  call: RegistryCall;
  watchState: (
    factoryId: string,
    report: (data: unknown) => void,
    fail: (error: unknown) => void,
  ) => () => void;
}

export interface AssignAnswer {
  machineId?: string;
  replacedUid?: string;
  already: boolean;
}

export interface MachineRegistryState extends RegistryView {
  refresh: () => void;
  assign: (
    slaveUid: string,
    machineId: string,
    options?: { replace?: boolean; name?: string },
  ) => Promise<AssignAnswer>;
  createAndAssign: (slaveUid: string, name: string) => Promise<string | undefined>;
  bulkCreateAndAssign: (items: readonly NamedPanel[]) => Promise<ApiReply>;
  swap: (machineIdA: string, machineIdB: string) => Promise<void>;
  unassign: (machineId: string) => Promise<string | undefined>;
  retirePanel: (slaveUid: string) => Promise<void>;
}

const textOf = (value: unknown) => (typeof value === "string" && value !== "" ? value : undefined);

export function useMachineRegistry(
  factoryId: string | null | undefined,
  sources: RegistrySources,
): MachineRegistryState {
  const [view, setView] = useState<RegistryView>(EMPTY_REGISTRY_VIEW);
  const [controller, setController] = useState<RegistryController | null>(null);

  useEffect(() => {
    setView(EMPTY_REGISTRY_VIEW);
    if (!factoryId) {
      setController(null);
      return undefined;
    }
    const live = new RegistryController(factoryId, sources.call, setView);
    setController(live);
    let seenSnapshot = false;
    const unsubscribe = sources.watchState(
      factoryId,
      (data) => {
        seenSnapshot = true;
        live.stateSnapshot(data);
      },
      () => live.stateFailed(seenSnapshot),
    );
    live.start();
    const wake = () => live.wake();
    const onVisibility = () => {
      if (document.visibilityState === "visible") live.wake();
    };
    globalThis.addEventListener("online", wake);
    globalThis.addEventListener("focus", wake);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      live.stop();
      unsubscribe();
      globalThis.removeEventListener("online", wake);
      globalThis.removeEventListener("focus", wake);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [factoryId, sources]);

  const actions = useMemo(() => {
    const act = (
      action: Parameters<RegistryController["act"]>[0],
      extra: Record<string, unknown>,
    ) => {
      if (!controller) return Promise.reject(new Error(NO_FACTORY_TEXT));
      return controller.act(action, extra);
    };
    return {
      refresh: () => controller?.scheduleRefresh(),
      assign: async (
        slaveUid: string,
        machineId: string,
        options: { replace?: boolean; name?: string } = {},
      ) => {
        const extra: Record<string, unknown> = { slave_uid: slaveUid, machine_id: machineId };
        if (options.replace === true) extra.replace = true;
        if (options.name !== undefined) extra.name = options.name;
        const answer = await act("assign", extra);
        return {
          machineId: textOf(answer.machine_id),
          replacedUid: textOf(answer.replaced_uid),
          already: answer.already === true,
        };
      },
      createAndAssign: async (slaveUid: string, name: string) =>
        textOf((await act("create_and_assign", { slave_uid: slaveUid, name })).machine_id),
      bulkCreateAndAssign: (items: readonly NamedPanel[]) =>
        act("bulk_create_and_assign", {
          items: items.map((item) => ({ slave_uid: item.slave_uid, name: item.name })),
        }),
      swap: async (machineIdA: string, machineIdB: string) => {
        await act("swap", { machine_id_a: machineIdA, machine_id_b: machineIdB });
      },
      unassign: async (machineId: string) =>
        textOf((await act("unassign", { machine_id: machineId })).slave_uid),
      retirePanel: async (slaveUid: string) => {
        await act("retire_panel", { slave_uid: slaveUid });
      },
    };
  }, [controller]);

  return { ...view, ...actions };
}
