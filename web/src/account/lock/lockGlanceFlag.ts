import { readStoredText, removeStored, writeStoredText } from "../../runtime/storage";

const GLANCE_HIDDEN_KEY = "zuvo.lockGlanceHidden.v1";

export const isLockGlanceHidden = () => readStoredText(GLANCE_HIDDEN_KEY) === "1";

/** A refused write leaves the choice for this lock only. */
export function storeLockGlanceHidden(hidden: boolean): void {
  if (hidden) writeStoredText(GLANCE_HIDDEN_KEY, "1");
  else removeStored(GLANCE_HIDDEN_KEY);
}
