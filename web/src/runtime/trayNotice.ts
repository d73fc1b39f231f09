import { readStoredText, writeStoredText } from "./storage";

const TRAY_NOTICE_KEY = "zuvo.app.trayNoticeSeen.v1";

/** Whether the user confirmed that closing the window keeps the application watching. */
export function trayNoticeSeen(): boolean {
  return readStoredText(TRAY_NOTICE_KEY) === "1";
}

export function markTrayNoticeSeen(): void {
  writeStoredText(TRAY_NOTICE_KEY, "1");
}
