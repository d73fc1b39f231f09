// The shell's small outward signals: floor ready, the tray text, the last-session summary
// and the error toasts of its sources.
import { useEffect, useRef } from "react";
import { saveLastSession, type LastSessionSummary } from "../../runtime/lastSession";
import { invoke } from "../../runtime/shell";
import type { Toast } from "../toasts";

/** Calls `onFloorReady` once, the first time both the settings and the fleet have loaded. */
export function useFloorReady(
  settingsLoading: boolean,
  fleetLoading: boolean,
  onFloorReady: (() => void) | undefined,
): void {
  const called = useRef(false);
  useEffect(() => {
    if (called.current || settingsLoading || fleetLoading) return;
    called.current = true;
    onFloorReady?.();
  }, [settingsLoading, fleetLoading, onFloorReady]);
}

/** Sends the tray text inside the desktop shell; a failure never reaches the page. */
export function sendFleetSummary(summary: string, desktop: boolean): void {
  if (!desktop) return;
  invoke("set_fleet_summary", { summary }).catch(() => {});
}

/** At mount and whenever the text changes. */
export function useTraySummary(text: string, desktop: boolean): void {
  useEffect(() => sendFleetSummary(text, desktop), [text, desktop]);
}

export const LAST_SESSION_EVERY_MS = 60_000;

/** Stores the summary once the fleet has a machine, at most once a minute of screen now. */
export function useLastSessionSummary(
  summary: Omit<LastSessionSummary, "atMs">,
  nowMs: number,
): void {
  const lastAt = useRef<number | null>(null);
  const { factoryName, machineCount, gatewaysOnline, gatewaysTotal } = summary;
  useEffect(() => {
    if (machineCount < 1) return;
    if (lastAt.current !== null && nowMs - lastAt.current < LAST_SESSION_EVERY_MS) return;
    lastAt.current = nowMs;
    saveLastSession({ factoryName, atMs: Date.now(), machineCount, gatewaysOnline, gatewaysTotal });
  }, [factoryName, machineCount, gatewaysOnline, gatewaysTotal, nowMs]);
}

/** An error toast each time the error changes to a new non-empty value. */
export function useErrorToast(
  error: string | null,
  title: string,
  lead: string,
  pushToast: (toast: Omit<Toast, "id">) => void,
): void {
  const pushRef = useRef(pushToast);
  pushRef.current = pushToast;
  useEffect(() => {
    if (error) pushRef.current({ kind: "error", title, body: lead + error });
  }, [error, title, lead]);
}
