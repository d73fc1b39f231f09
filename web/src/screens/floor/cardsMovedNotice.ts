// The one-time notice, per factory and device, that the cards moved to the Machines tab.
import { useEffect, useRef } from "react";
import { tryReadStoredText, writeStoredText } from "../../runtime/storage";
import type { PromptRequest } from "../../workspace/dialog/promptRequest";
import { CARDS_ON_LIVE_LIMIT } from "./liveAndMachinesRegion";

export const CARDS_MOVED_KEY = "zuvo.app.liveCardsMoved.v1";

const markerKey = (factoryId: string) => `${CARDS_MOVED_KEY}:${factoryId}`;

/** Not shown yet for this factory on this computer; a marker that cannot be read counts as set. */
export function cardsMovedNoticeDue(factoryId: string | null | undefined): boolean {
  if (!factoryId) return false;
  const read = tryReadStoredText(markerKey(factoryId));
  return read.ok && read.text !== "1";
}

/** A failed write is ignored: the notice may then come once more. */
export function markCardsMovedNoticeShown(factoryId: string): void {
  writeStoredText(markerKey(factoryId), "1");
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

/** Opens the notice once the workspace is free, so it never replaces what already covers it. */
export function useCardsMovedNotice(
  moved: boolean,
  covered: boolean,
  factoryId: string | null,
  openDialog: (request: PromptRequest) => void,
  openMachines: () => void,
): void {
  const latest = useRef({ openDialog, openMachines });
  latest.current = { openDialog, openMachines };
  useEffect(() => {
    if (!moved || covered || !factoryId || !cardsMovedNoticeDue(factoryId)) return;
    latest.current.openDialog(cardsMovedRequest(() => latest.current.openMachines()));
    markCardsMovedNoticeShown(factoryId);
  }, [moved, covered, factoryId]);
}
