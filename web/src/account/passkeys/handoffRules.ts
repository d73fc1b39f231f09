import { AccountApiError } from "../accountApi";

export const HANDOFF_POLL_MS = 2_000;
export const DEFAULT_HANDOFF_SECONDS = 300;

export const HANDOFF_RAN_OUT_TEXT = "This passkey request has run out. Start again.";
export const HANDOFF_EXPIRED_TEXT =
  "This passkey request has run out. It lasts five minutes; start again when you're ready.";
export const HANDOFF_FAILED_TEXT =
  "The number was typed wrong too many times, so that request was closed. Start again.";
export const HANDOFF_UNFINISHED_TEXT = "That didn't finish. Start again.";
export const PAGE_NOT_OPENED_TEXT = "The passkey page could not be opened. Try again in a minute.";
export const CONFIRM_FAILED_TEXT = "We couldn't check the code just now. Try again.";

/** The start record as a panel needs it. */
export interface HandoffStartRecord {
  url: string;
  handoff_id: string;
  secret: string;
  number: number;
  expires_in_s?: number;
}

export type PollReading =
  | { kind: "waiting" | "open" | "confirm"; expiresInS: number | null }
  | { kind: "failed" }
  | { kind: "done" };

export function readPoll(answer: Record<string, unknown>): PollReading {
  const state = answer.state;
  if (state === "waiting" || state === "open" || state === "confirm") {
    const seconds = answer.expires_in_s;
    return {
      kind: state,
      expiresInS: typeof seconds === "number" && Number.isFinite(seconds) ? seconds : null,
    };
  }
  if (state === "failed") return { kind: "failed" };
  return { kind: "done" };
}

/** Two digits: a leading zero for a single one, never more than two. */
export function handoffDigits(number: unknown): string {
  const whole = typeof number === "number" && Number.isFinite(number) ? Math.trunc(number) : 0;
  return String(whole).padStart(2, "0").slice(0, 2);
}

export function handoffSeconds(start: HandoffStartRecord): number {
  const seconds = start.expires_in_s;
  return typeof seconds === "number" && Number.isFinite(seconds) && seconds > 0
    ? seconds
    : DEFAULT_HANDOFF_SECONDS;
}

/**
 * The sentence a failed call ends the request with, or null when the next poll should simply try
 * again: no answer, a busy service (429) and server faults pass.
 */
export function handoffEndingText(error: unknown): string | null {
  if (!(error instanceof AccountApiError)) return null;
  if (error.status === 0 || error.status === 429 || error.status >= 500) return null;
  const said = error.data.error;
  return typeof said === "string" && said !== "" ? said : HANDOFF_RAN_OUT_TEXT;
}

export function handoffHost(address: string, fallbackHost: string): string {
  try {
    return new URL(address).host || fallbackHost;
  } catch {
    return fallbackHost;
  }
}
