// What choosing a reminder or a part row asks: a choice, then the confirm of what was chosen.
// Failures of the cloud call stay in the confirm dialog as their sentence.
import { formatGroupedNumber } from "../../runtime/format";
import type { PromptRequest } from "../../workspace/dialog/promptRequest";
import type { MaintenanceClient } from "./maintenanceClient";
import { partTitle, type MachinePart, type MaintenanceAlert } from "./maintenanceRecords";

export interface MaintenanceActionDeps {
  factoryId: string;
  client: MaintenanceClient;
  reload: () => void;
  openDialog: (request: PromptRequest) => void;
  openEditAlert: (alert: MaintenanceAlert) => void;
  openEditPart: (part: MachinePart) => void;
  resetPartIndex: () => void;
}

/** A confirm that runs the cloud call, then what follows it; a failure stays in the dialog. */
function confirmCall(
  request: Omit<PromptRequest, "kind" | "onConfirm">,
  call: () => Promise<void>,
  after: () => void,
): PromptRequest {
  return {
    ...request,
    kind: "confirm",
    onConfirm: async () => {
      await call();
      after();
    },
  };
}

const firstChosen = (answer: unknown) => (Array.isArray(answer) ? answer[0] : undefined);

export function reminderActionsRequest(
  alert: MaintenanceAlert,
  deps: MaintenanceActionDeps,
): PromptRequest {
  const acknowledge = confirmCall(
    {
      title: "Acknowledge this alert?",
      message:
        "Absolute alerts become Expired. Add-on alerts arm the next cycle from the counter reading now.",
      confirmLabel: "Acknowledge",
      successToast: { title: "Alert acknowledged", body: `${alert.name} is marked as done.` },
    },
    () => deps.client.acknowledgeAlert(deps.factoryId, alert.id),
    deps.reload,
  );
  const remove = confirmCall(
    {
      danger: true,
      title: `Delete "${alert.name}"?`,
      message: "This maintenance alert is removed from every screen and will never fire.",
      confirmLabel: "Delete alert",
      successToast: {
        title: "Alert deleted",
        body: `${alert.name} is removed and will never fire.`,
      },
    },
    () => deps.client.deleteAlert(deps.factoryId, alert.id),
    deps.reload,
  );
  const options = [
    ...(alert.status === "due"
      ? [{ id: "acknowledge", label: "Acknowledge", sub: "Mark this service as done" }]
      : []),
    { id: "edit", label: "Edit", sub: "Change the name, type or threshold" },
    { id: "delete", label: "Delete", sub: "Remove this alert for good" },
  ];
  return {
    kind: "choose",
    title: alert.name,
    message: `Fires when the Total Counter reaches ${alert.targetTotal === null ? "—" : formatGroupedNumber(alert.targetTotal)}.`,
    options,
    confirmLabel: "Continue",
    onConfirm: (answer) => {
      const chosen = firstChosen(answer);
      if (chosen === "acknowledge") deps.openDialog(acknowledge);
      else if (chosen === "delete") deps.openDialog(remove);
      else if (chosen === "edit") deps.openEditAlert(alert);
    },
  };
}

export function partActionsRequest(part: MachinePart, deps: MaintenanceActionDeps): PromptRequest {
  const title = partTitle(part);
  const remove = confirmCall(
    {
      danger: true,
      title: `Delete "${title}"?`,
      message: "The part and everything written about it are removed.",
      confirmLabel: "Delete part",
      successToast: { title: "Part deleted", body: `${title} is removed from the shelf.` },
    },
    () => deps.client.deleteAccessory(deps.factoryId, part.id),
    () => {
      deps.resetPartIndex();
      deps.reload();
    },
  );
  return {
    kind: "choose",
    title,
    message: "This part belongs to the machine you are working on.",
    options: [
      { id: "edit", label: "Edit", sub: "Change the name or any field row" },
      { id: "delete", label: "Delete", sub: "Remove this part from the shelf" },
    ],
    confirmLabel: "Continue",
    onConfirm: (answer) => {
      const chosen = firstChosen(answer);
      if (chosen === "delete") deps.openDialog(remove);
      else if (chosen === "edit") deps.openEditPart(part);
    },
  };
}
