// What covers the workspace, and when self-opening dialogs and the tour must wait.
import type { PromptRequest } from "../dialog/promptRequest";

export interface CoverInput {
  locked: boolean;
  tourOpen: boolean;
  tvMode: boolean;
  tourCovers: boolean;
  connectingOverlay: boolean;
  reportPanelShown: boolean;
  historyWorkspaceShown: boolean;
  /** The workspace's own modal is open: a form, the report set-up, a worker's history… */
  workspaceFormOpen: boolean;
  dialogShown: boolean;
  accountDialogOpen: boolean;
  updateDialogOpen: boolean;
  updateDialogLocked: boolean;
  registryPanelOpen: boolean;
  shiftPlanOpen: boolean;
  passkeyOfferOpen: boolean;
}

export interface CoverFlags {
  /** The desktop frame is inert and no dialog opens by itself. */
  covered: boolean;
  /** The tour and the new-password prompt wait. */
  busyForTour: boolean;
  /** The set-up prompt controller waits. */
  busyForSetup: boolean;
  /** Keyboard shortcuts are off. */
  shortcutsLocked: boolean;
}

export function coverFlags(i: CoverInput): CoverFlags {
  const apartFromTourCover =
    i.locked ||
    i.tourOpen ||
    i.tvMode ||
    i.reportPanelShown ||
    i.historyWorkspaceShown ||
    i.dialogShown ||
    i.accountDialogOpen ||
    i.updateDialogOpen ||
    i.registryPanelOpen ||
    i.shiftPlanOpen ||
    i.passkeyOfferOpen;
  const shortcutsLocked =
    i.locked || i.tourOpen || i.tvMode || i.tourCovers || i.accountDialogOpen || i.passkeyOfferOpen;
  return {
    covered: apartFromTourCover || i.tourCovers,
    busyForTour: i.connectingOverlay || apartFromTourCover,
    busyForSetup:
      shortcutsLocked ||
      i.connectingOverlay ||
      i.reportPanelShown ||
      i.historyWorkspaceShown ||
      i.workspaceFormOpen ||
      i.dialogShown ||
      i.shiftPlanOpen ||
      i.updateDialogOpen ||
      i.updateDialogLocked,
    shortcutsLocked,
  };
}

/**
 * The report window draws nothing under another modal, so that its hidden status control cannot
 * open a second one over it.
 */
export function reportWindowCovered(i: CoverInput): boolean {
  return (
    i.dialogShown ||
    i.accountDialogOpen ||
    i.updateDialogOpen ||
    i.registryPanelOpen ||
    i.shiftPlanOpen ||
    i.historyWorkspaceShown
  );
}

export const FAILURE_FALLBACK = "Something went wrong. Check your connection and try again.";

/** The failure dialog: the title, the error's sentence and one answer. */
export function failureRequest(title: string, error: unknown): PromptRequest {
  const own = typeof error === "string" ? error : (error as { message?: unknown } | null)?.message;
  const message = typeof own === "string" ? own.trim() : "";
  return {
    kind: "confirm",
    icon: "error",
    title,
    message: message || FAILURE_FALLBACK,
    confirmLabel: "OK",
    sole: true,
  };
}

export function newPasswordRequest(openAccount: () => void): PromptRequest {
  return {
    kind: "confirm",
    icon: "lock_reset",
    title: "Set a new password",
    message:
      "Zuvo has asked you to choose a new password of your own, so that only you know it. Your factory works as usual whether you do it now or later.",
    confirmLabel: "Set new password",
    cancelLabel: "Later",
    onConfirm: openAccount,
  };
}
