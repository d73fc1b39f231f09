export type PromptKind = "confirm" | "prompt" | "choose" | "date" | "time";

export interface ChoiceOption {
  id: string;
  label: string;
  sub?: string;
}

export interface ChoiceChip {
  label: string;
  ids: string[];
}

export interface ChoiceGroups {
  list: ChoiceChip[];
  /** Answers the new list, or nothing when the group could not be saved. */
  onSave: (name: string, ids: string[]) => ChoiceChip[] | null | undefined;
  onDelete: (label: string) => ChoiceChip[];
}

export interface DialogToast {
  title: string;
  body: string;
}

/** What the action receives: the text for prompt, date and time, the ids for choose, nothing for confirm. */
export type PromptAnswer = string | string[] | undefined;

export interface PromptRequest {
  kind: PromptKind;
  title?: string;
  message?: string;
  icon?: string;
  consequences?: string[];
  /** The list's icon: a neutral note or a keyboard key instead of the "taken away" mark. */
  pointsTone?: "info" | "keys";
  danger?: boolean;
  label?: string;
  value?: string;
  placeholder?: string;
  allowEmpty?: boolean;
  min?: string;
  max?: string;
  options?: ChoiceOption[];
  selected?: string[];
  multi?: boolean;
  emptyText?: string;
  quickPicks?: ChoiceChip[];
  groups?: ChoiceGroups;
  confirmLabel?: string;
  cancelLabel?: string;
  /** A confirm that only informs: its main button is the only one. */
  sole?: boolean;
  busyLabel?: string;
  successToast?: DialogToast | ((answer: PromptAnswer) => DialogToast | null | undefined);
  onConfirm?: (answer: PromptAnswer) => unknown;
}

export const FALLBACK_FAILURE = "That did not work. Please try again.";

/** Dialogs with the same key replace each other in place; another key animates the old one out. */
export function dialogKey(request: PromptRequest): string {
  return `${request.kind}:${request.title ?? ""}`;
}

export function isAnswerValid(
  request: PromptRequest,
  text: string,
  chosen: readonly string[],
): boolean {
  switch (request.kind) {
    case "prompt":
      return text.trim() !== "" || request.allowEmpty === true;
    case "date":
    case "time":
      return text.trim() !== "";
    case "choose":
      return chosen.length > 0;
    case "confirm":
      return true;
  }
}

export function answerFor(
  request: PromptRequest,
  text: string,
  chosen: readonly string[],
): PromptAnswer {
  if (request.kind === "confirm") return undefined;
  if (request.kind === "choose") return [...chosen];
  return text.trim();
}

export function headIcon(request: PromptRequest): { icon: string; ink: string } {
  if (request.kind === "confirm" && request.danger) return { icon: "report", ink: "var(--off)" };
  const byKind: Partial<Record<PromptKind, string>> = {
    prompt: "edit",
    choose: "checklist",
    date: "calendar_today",
    time: "schedule",
  };
  return { icon: byKind[request.kind] ?? request.icon ?? "help", ink: "var(--cy)" };
}

export function successToastFor(request: PromptRequest, answer: PromptAnswer): DialogToast | null {
  const toast = request.successToast;
  if (!toast) return null;
  return (typeof toast === "function" ? toast(answer) : toast) ?? null;
}

export function failureText(error: unknown): string {
  if (error instanceof Error && error.message.trim() !== "") return error.message;
  if (typeof error === "string" && error.trim() !== "") return error;
  return FALLBACK_FAILURE;
}
