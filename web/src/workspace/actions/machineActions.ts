// The workspace's actions on machines, gateways and the factory: each asks through the dialog
// host, refuses bad answers inside its prompt and hands a failing call to the failure dialog.
import type { ApiReply } from "../../runtime/httpClient";
import { checkedName, isDuplicateMachineRename } from "../../account/factoryAdmin";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayName } from "../../fleet/machineIdentity";
import {
  DESIRED_RPM_MAX,
  DESIRED_RPM_MIN,
  parseDesiredRpm,
  type DesiredSpeed,
} from "../../fleet/registry/desiredSpeeds";
import { machineNameProblem } from "../../fleet/registry/registryNames";
import type { PromptAnswer, PromptRequest } from "../dialog/promptRequest";
import type { Toast } from "../toasts";
import {
  claimGatewayPrompt,
  desiredRpmPrompt,
  renameGatewayPrompt,
  renameMachinePrompt,
} from "./machinePrompts";

/** What the actions read at the moment they run. */
export interface ActionSources {
  factoryId: string | null;
  factoryName: string;
  /** Every machine of the live fleet. */
  machines: readonly LiveMachine[];
  /** The selected machine, else the first of the floor order. */
  chartSubject: LiveMachine | undefined;
  renamedNodes: Readonly<Record<string, string>>;
  renamedGateways: Readonly<Record<string, string>>;
  desiredSpeeds: Readonly<Record<string, DesiredSpeed>>;
  serverNowMs: number;
}

/** The cloud calls, injected so the actions run against fakes in tests. */
export interface ActionCalls {
  renameMachine: (factoryId: string, nodeId: string, name: string) => Promise<void>;
  renameGateway: (factoryId: string, gatewayId: string, name: string) => Promise<void>;
  renameFactory: (name: string) => Promise<void>;
  claimGateway: (gatewayId: string) => Promise<void>;
  savePeakRpm: (factoryId: string, nodeId: string, rpm: number | null) => Promise<ApiReply>;
  savePeakRpmBulk: (
    factoryId: string,
    peaks: Readonly<Record<string, number | null>>,
  ) => Promise<ApiReply>;
}

export interface ActionHost {
  read: () => ActionSources;
  calls: ActionCalls;
  openDialog: (request: PromptRequest) => void;
  pushToast: (toast: Omit<Toast, "id">) => void;
  reportFailure: (title: string, error: unknown) => void;
  /** Factory time of day. */
  timeOfDay: (instantMs: number) => string;
}

export interface MachineActions {
  renameMachine: (machine?: LiveMachine) => void;
  setMachinePeak: (machine?: LiveMachine) => void;
  setMachinePeakBulk: (peaks: Readonly<Record<string, number | null>>) => Promise<void>;
  renameFactory: () => void;
  renameGateway: (gatewayId: string) => void;
  claimGateway: () => void;
}

export const DESIRED_RPM_RANGE_ERROR = `Use a number from ${DESIRED_RPM_MIN} to ${DESIRED_RPM_MAX}. Leave the box empty to turn this off.`;
export const DUPLICATE_MACHINE_NAME =
  "That name is already used by another machine. Pick a different one.";

const answerText = (answer: PromptAnswer) => (typeof answer === "string" ? answer.trim() : "");

const effectiveFrom = (reply: ApiReply): number | null =>
  typeof reply.effective_from_ms === "number" && Number.isFinite(reply.effective_from_ms)
    ? reply.effective_from_ms
    : null;

const countOf = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) ? value : 0;

/** The toast of an every-machine save, from the call's answer. */
export function desiredRpmBulkToast(
  reply: ApiReply,
  serverNowMs: number,
  timeOfDay: (instantMs: number) => string,
): Omit<Toast, "id"> {
  const applied = countOf(reply.applied);
  const cleared = countOf(reply.cleared);
  const parts = [
    ...(applied > 0 ? [`${applied} saved`] : []),
    ...(cleared > 0 ? [`${cleared} removed`] : []),
  ];
  const from = effectiveFrom(reply);
  const ending =
    applied > 0 && from !== null && from > serverNowMs
      ? ` — counts from ${timeOfDay(from)}; the shift already running finishes on the old measure.`
      : ".";
  return {
    kind: "info",
    title: "Desired RPM saved",
    body: (parts.length > 0 ? parts.join(" · ") : "No changes") + ending,
  };
}

export function createMachineActions(host: ActionHost): MachineActions {
  const { calls } = host;

  /** The machine given, when it names a node; else the chart subject. */
  const targetOf = (machine: LiveMachine | undefined) =>
    machine && machine.nodeId.trim() !== "" ? machine : host.read().chartSubject;

  // A call that fails closes its prompt for the failure dialog; a refused answer throws instead.
  const run = async (title: string, call: () => Promise<void>) => {
    try {
      await call();
    } catch (error) {
      host.reportFailure(title, error);
      return false;
    }
    return true;
  };

  const renameMachine = (machine?: LiveMachine) => {
    const target = targetOf(machine);
    const factoryId = host.read().factoryId;
    if (!target || !factoryId) return;
    const save = async (answer: PromptAnswer) => {
      const name = checkedName(answerText(answer), "Machine");
      const tooLong = machineNameProblem(name);
      if (tooLong) throw new Error(tooLong);
      const { machines, renamedNodes } = host.read();
      const ids = machines.map((m) => m.nodeId);
      if (
        name !== target.nodeId &&
        isDuplicateMachineRename(name, target.nodeId, ids, renamedNodes)
      )
        throw new Error(DUPLICATE_MACHINE_NAME);
      await run("Could not rename the machine", () =>
        calls.renameMachine(factoryId, target.nodeId, name),
      );
    };
    host.openDialog(renameMachinePrompt(target.nodeId, machineDisplayName(target), save));
  };

  const setMachinePeak = (machine?: LiveMachine) => {
    const target = targetOf(machine);
    const factoryId = host.read().factoryId;
    if (!target || !factoryId) return;
    const name = machineDisplayName(target);
    const saved = host.read().desiredSpeeds[target.nodeId];
    const save = async (answer: PromptAnswer) => {
      const typed = answerText(answer);
      if (typed === "") {
        if (!saved) return;
        await run("Could not save the desired RPM", async () => {
          await calls.savePeakRpm(factoryId, target.nodeId, null);
          host.pushToast({
            kind: "info",
            title: "Desired RPM removed",
            body: `${name} is scored exactly as it was before.`,
          });
        });
        return;
      }
      const rpm = parseDesiredRpm(typed);
      if (rpm === undefined) throw new Error(DESIRED_RPM_RANGE_ERROR);
      await run("Could not save the desired RPM", async () => {
        const from = effectiveFrom(await calls.savePeakRpm(factoryId, target.nodeId, rpm));
        host.pushToast({
          kind: "info",
          title: "Desired RPM saved",
          body:
            from !== null && from > host.read().serverNowMs
              ? `Counts from ${host.timeOfDay(from)} — the shift already running finishes on the old measure.`
              : `${name} is now scored against a desired RPM of ${rpm}.`,
        });
      });
    };
    host.openDialog(desiredRpmPrompt(name, saved?.rpm, target.rpm, save));
  };

  const setMachinePeakBulk = async (peaks: Readonly<Record<string, number | null>>) => {
    const factoryId = host.read().factoryId;
    if (!factoryId) throw new Error("No factory selected.");
    const reply = await calls.savePeakRpmBulk(factoryId, peaks);
    host.pushToast(desiredRpmBulkToast(reply, host.read().serverNowMs, host.timeOfDay));
  };

  const renameFactory = () => {
    const { factoryId, factoryName } = host.read();
    if (!factoryId) return;
    host.openDialog({
      kind: "prompt",
      title: "Rename factory",
      message:
        "This is the name shown at the top of the app, on the website and in the phone apps.",
      label: "FACTORY NAME",
      value: factoryName.trim() || factoryId,
      placeholder: factoryId,
      confirmLabel: "Save name",
      onConfirm: async (answer) => {
        const name = checkedName(answerText(answer), "Factory");
        const done = await run("Could not rename the factory", () => calls.renameFactory(name));
        if (done)
          host.pushToast({
            kind: "info",
            title: "Factory renamed",
            body: `“${name}” now shows in the app, on the website and in the phone apps.`,
          });
      },
    });
  };

  const renameGateway = (gatewayId: string) => {
    const factoryId = host.read().factoryId;
    if (!factoryId || !gatewayId) return;
    const current = host.read().renamedGateways[gatewayId]?.trim() || gatewayId;
    host.openDialog(
      renameGatewayPrompt(gatewayId, current, async (answer) => {
        const name = checkedName(answerText(answer), "Gateway");
        await run("Could not rename the gateway", () =>
          calls.renameGateway(factoryId, gatewayId, name),
        );
      }),
    );
  };

  const claimGateway = () => {
    if (!host.read().factoryId) return;
    host.openDialog(
      claimGatewayPrompt(async (answer) => {
        await run("Could not claim the gateway", () => calls.claimGateway(answerText(answer)));
      }),
    );
  };

  return {
    renameMachine,
    setMachinePeak,
    setMachinePeakBulk,
    renameFactory,
    renameGateway,
    claimGateway,
  };
}
