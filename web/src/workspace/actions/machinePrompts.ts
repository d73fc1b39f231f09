// The questions with which the user renames a machine or gateway, sets a desired speed or claims a gateway.
import type { DialogToast, PromptAnswer, PromptRequest } from "../dialog/promptRequest";

export const GATEWAY_UID_PREFIX = "ZUVO-GTWY-";

type Confirm = (answer: PromptAnswer) => unknown;

const answerText = (answer: PromptAnswer) => (typeof answer === "string" ? answer.trim() : "");

function renameToast(
  kind: "Machine" | "Gateway",
  identifier: string,
): (answer: PromptAnswer) => DialogToast {
  return (answer) => {
    const name = answerText(answer);
    if (name === identifier)
      return {
        title: "Name removed",
        body: `${kind} ${identifier} is shown by its identifier again.`,
      };
    return {
      title: `${kind} renamed`,
      body: `It is now called “${name}” in the app, on the website and in the phone apps.`,
    };
  };
}

export function renameMachinePrompt(
  nodeId: string,
  currentName: string,
  onConfirm: Confirm,
): PromptRequest {
  return {
    kind: "prompt",
    title: "Rename machine",
    message:
      "This is the name shown everywhere — the app, the website and the phone apps. The machine's own identifier (" +
      nodeId +
      ") does not change. Typing the identifier back removes the name.",
    label: "MACHINE NAME",
    value: currentName,
    placeholder: nodeId,
    confirmLabel: "Save name",
    successToast: renameToast("Machine", nodeId),
    onConfirm,
  };
}

export function renameGatewayPrompt(
  gatewayUid: string,
  currentName: string,
  onConfirm: Confirm,
): PromptRequest {
  return {
    kind: "prompt",
    title: "Rename gateway",
    message:
      "This is the name shown everywhere — the app, the website and the phone apps. The gateway's own identifier (" +
      gatewayUid +
      ") does not change. Typing the identifier back removes the name.",
    label: "GATEWAY NAME",
    value: currentName,
    placeholder: gatewayUid,
    confirmLabel: "Save name",
    successToast: renameToast("Gateway", gatewayUid),
    onConfirm,
  };
}

export function desiredRpmPrompt(
  machineName: string,
  currentRpm: number | undefined,
  runningRpm: number | null | undefined,
  onConfirm: Confirm,
): PromptRequest {
  const running =
    typeof runningRpm === "number" && runningRpm > 0
      ? ` It is running at ${runningRpm.toFixed(1)} RPM right now.`
      : "";
  return {
    kind: "prompt",
    title: "Desired RPM",
    message:
      "The RPM " +
      machineName +
      " makes the most fabric at. Running slower than this counts as lost production and shows in its efficiency." +
      running +
      " Leave the box empty to turn this off — the machine is then scored exactly as it is today.",
    label: "DESIRED RPM",
    value: currentRpm === undefined ? "" : String(currentRpm),
    placeholder: "e.g. 28",
    confirmLabel: currentRpm === undefined ? "Start counting" : "Save",
    allowEmpty: true,
    onConfirm,
  };
}

export function claimGatewayPrompt(onConfirm: Confirm): PromptRequest {
  return {
    kind: "prompt",
    title: "Claim a gateway",
    message: `Enter the gateway identifier printed on the device. It starts with ${GATEWAY_UID_PREFIX}.`,
    label: "GATEWAY UID",
    value: GATEWAY_UID_PREFIX,
    placeholder: `${GATEWAY_UID_PREFIX}AAA614`,
    confirmLabel: "Claim gateway",
    busyLabel: "Claiming…",
    successToast: (answer) => ({
      title: "Gateway claimed",
      body: `${answerText(answer).toUpperCase()} is on your account. Its machines appear as soon as it reports.`,
    }),
    onConfirm,
  };
}
