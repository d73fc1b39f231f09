import type { ModalRequest } from "../useWorkspaceUiState";

/** The pop-ups about the selected machine. */
export const POPUP_KINDS: ReadonlySet<ModalRequest["kind"]> = new Set([
  "rolls",
  "reason",
  "inspector",
]);
/** The pop-ups with a history window of their own. */
export const HISTORY_POPUP_KINDS: ReadonlySet<ModalRequest["kind"]> = new Set(["rolls", "reason"]);
