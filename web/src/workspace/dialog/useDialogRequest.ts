import { useCallback, useState } from "react";
import type { PromptRequest } from "./promptRequest";

export interface DialogRequestState {
  request: PromptRequest | null;
  /** A new request replaces the one shown. */
  openDialog: (request: PromptRequest) => void;
  closeDialog: () => void;
}

/** The shell's one dialog request, fed to `DialogHost`. */
export function useDialogRequest(): DialogRequestState {
  const [request, setRequest] = useState<PromptRequest | null>(null);
  const openDialog = useCallback((next: PromptRequest) => setRequest(next), []);
  const closeDialog = useCallback(() => setRequest(null), []);
  return { request, openDialog, closeDialog };
}
