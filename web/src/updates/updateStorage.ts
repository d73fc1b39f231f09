// What the updater keeps across restarts: the version a notification announced and the measured rate.
import { readStoredText, writeStoredText } from "../runtime/storage";

const NOTIFIED_KEY = "zuvo.update.notified.v1";
const RATE_KEY = "zuvo.update.bytesPerSecond.v1";
const RATE_KEPT_MS = 336 * 3_600_000;

export const readNotifiedVersion = (): string | null => readStoredText(NOTIFIED_KEY);
export const writeNotifiedVersion = (version: string): void =>
  void writeStoredText(NOTIFIED_KEY, version);

/** The stored rate while it is a positive number measured within two weeks of now. */
export function readStoredRate(nowMs: number): number | null {
  const [rateText, atText] = (readStoredText(RATE_KEY) ?? "").split(":");
  const rate = Number(rateText);
  const at = Number(atText);
  if (!rateText || !atText || !Number.isFinite(rate) || !Number.isFinite(at)) return null;
  return rate > 0 && Math.abs(nowMs - at) <= RATE_KEPT_MS ? rate : null;
}

export function writeStoredRate(bytesPerSecond: number, nowMs: number): void {
  writeStoredText(RATE_KEY, `${Math.round(bytesPerSecond)}:${nowMs}`);
}
