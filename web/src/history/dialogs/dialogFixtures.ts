// The fixed machine window the history dialog tests read: Shift A from 8:00 AM in Kolkata.
import { vi } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { MINUTE_MS } from "../../runtime/time";
import type { HistoryDialogContext } from "./historyDialogContext";

export const MINUTE = MINUTE_MS;
export const START = Date.UTC(2026, 1, 5, 2, 30);
export const END = START + 480 * MINUTE;
export const NOW = START + 200 * MINUTE;

export const dialogMachine = liveMachine({ nodeId: "A07", machineName: "A-07", lastUpdate: NOW });

/** The running shift up to now, on the current tab. */
export function dialogContext(fields: Partial<HistoryDialogContext> = {}): HistoryDialogContext {
  return {
    machine: dialogMachine,
    nowMs: NOW,
    tab: "current",
    pendingTab: null,
    setTab: vi.fn(),
    resetTimeline: vi.fn(),
    windowLabel: "Shift A",
    windowStartMs: START,
    windowEndMs: NOW,
    live: true,
    ...fields,
  };
}
