// The last signed-in summary shown on the connecting screen while the cloud answers.
import { isRecord } from "./records";
import { readStoredJson, removeStored, writeStoredJson } from "./storage";

export const LAST_SESSION_KEY = "zuvo.lastSession.v1";
const FUTURE_TOLERANCE_MS = 5 * 60_000;

export interface LastSessionSummary {
  factoryName: string;
  atMs: number;
  machineCount: number;
  gatewaysOnline: number;
  gatewaysTotal: number;
}

let savingAllowed = true;

export function saveLastSession(summary: LastSessionSummary): void {
  if (savingAllowed) writeStoredJson(LAST_SESSION_KEY, summary);
}

const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export function readLastSession(nowMs: number = Date.now()): LastSessionSummary | null {
  const stored = readStoredJson<Record<string, unknown> | null>(LAST_SESSION_KEY, null, {
    accept: isRecord,
  });
  if (!stored) return null;
  const atMs = stored.atMs;
  if (typeof atMs !== "number" || !Number.isFinite(atMs) || atMs <= 0) return null;
  if (atMs > nowMs + FUTURE_TOLERANCE_MS) return null;
  return {
    factoryName: typeof stored.factoryName === "string" ? stored.factoryName : "",
    atMs,
    machineCount: count(stored.machineCount),
    gatewaysOnline: count(stored.gatewaysOnline),
    gatewaysTotal: count(stored.gatewaysTotal),
  };
}

export function forgetLastSession(): void {
  savingAllowed = false;
  removeStored(LAST_SESSION_KEY);
}

export function allowLastSessionSaving(): void {
  savingAllowed = true;
}
