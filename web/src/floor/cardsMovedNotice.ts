// The one-time notice, per factory and device, that the cards moved to the Machines tab.
import { useEffect, useRef } from "react";
import { tryReadStoredText, writeStoredText } from "../runtime/storage";
import type { PromptRequest } from "../workspace/dialog/promptRequest";
import { CARDS_ON_LIVE_LIMIT } from "./liveAndMachinesRegion";

export const CARDS_MOVED_KEY = "zuvo.app.liveCardsMoved.v1";

/** True once: marks the notice as shown; a storage failure counts as shown already. */
export function claimCardsMovedNotice(factoryId: string | null | undefined): boolean {
  if (!factoryId) return false;
  const key = `${CARDS_MOVED_KEY}:${factoryId}`;
  const read = tryReadStoredText(key);
  if (!read.ok || read.text === "1") return false;
  return writeStoredText(key, "1");
}

export function cardsMovedRequest(openMachines: () => void): PromptRequest {
  return {
    kind: "confirm",
    icon: "desktop_windows",
    title: "Your machine cards have moved",
    message: `With more than ${CARDS_ON_LIVE_LIMIT} machines, the full machine cards now have their own Machines tab, so every machine fits. Live shows your whole floor at a glance and the machines that need you now.`,
    confirmLabel: "Open Machines",
    cancelLabel: "Got it",
    onConfirm: () => openMachines(),
  };
}

export function useCardsMovedNotice(
  moved: boolean,
  factoryId: string | null,
  openDialog: (request: PromptRequest) => void,
  openMachines: () => void,
): void {
  const latest = useRef({ openDialog, openMachines });
  latest.current = { openDialog, openMachines };
  useEffect(() => {
    if (!moved || !claimCardsMovedNotice(factoryId)) return;
    latest.current.openDialog(cardsMovedRequest(() => latest.current.openMachines()));
  }, [moved, factoryId]);
}
