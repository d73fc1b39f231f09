import { useCallback, useRef, useState } from "react";
import { readStoredText, writeStoredText } from "../../runtime/storage";

export const RAIL_COLLAPSED_KEY = "zuvo.app.sidebarCollapsed.v1";

/** Absent or unreadable storage means expanded. */
export function readRailCollapsed(): boolean {
  return readStoredText(RAIL_COLLAPSED_KEY) === "1";
}

export function writeRailCollapsed(collapsed: boolean): void {
  writeStoredText(RAIL_COLLAPSED_KEY, collapsed ? "1" : "0");
}

/** The rail's collapsed flag, remembered on this computer; a failed write keeps the flag for this visit. */
export function useRailCollapsed(): { collapsed: boolean; toggle: () => void } {
  const [collapsed, setCollapsed] = useState(readRailCollapsed);
  const latest = useRef(collapsed);
  const toggle = useCallback(() => {
    latest.current = !latest.current;
    writeRailCollapsed(latest.current);
    setCollapsed(latest.current);
  }, []);
  return { collapsed, toggle };
}
