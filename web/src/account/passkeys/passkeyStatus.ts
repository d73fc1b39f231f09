import { AccountApiError } from "../accountApi";
import { passkeyPageOrigin } from "../passkeyHandoff";
import type { StatusTone } from "../../theme/controls/controls";

export interface PasskeyStatus {
  tone: StatusTone;
  text: string;
}

export const USE_A_PASSKEY = "Use a passkey";
export const TRY_AGAIN = "Try again";

/** The host where passkeys work, as a user would type it. */
export function webAppHost(): string {
  const origin = passkeyPageOrigin();
  try {
    return new URL(origin).host;
  } catch {
    return origin;
  }
}

/** What a failed passkey prompt tells the user, for adding one or for signing in. */
export function passkeyErrorStatus(error: unknown, adding: boolean): PasskeyStatus {
  const name = error instanceof Error ? error.name : "";
  switch (name) {
    case "InvalidStateError":
      if (adding) {
        return {
          tone: "info",
          text: "This passkey is already on your account. You can sign in with it.",
        };
      }
      break;
    case "TimeoutError":
      return {
        tone: "warn",
        text: `The passkey prompt timed out. Press ${adding ? TRY_AGAIN : USE_A_PASSKEY} when you're ready.`,
      };
    case "NotAllowedError":
    case "AbortError":
      return {
        tone: "info",
        text: adding
          ? "No passkey was added. Press Try again when you're ready."
          : "No passkey was used. Haven't made one yet? Sign in with your password or an emailed code, then add one.",
      };
    case "SecurityError":
      return {
        tone: "warn",
        text: `Passkeys can't be used on this web address. Open ${webAppHost()} and try again.`,
      };
  }
  return {
    tone: "warn",
    text: "Your browser couldn't use a passkey just now. Try again, or sign in another way.",
  };
}

/** Shown instead when a press had to fetch options and the prompt closed at once: the fetch used the gesture. */
export const LOST_GESTURE_TEXT = "No passkey was used. Press Use a passkey again to open it.";
export const LOST_GESTURE_MS = 1_000;

/** Whether a prompt failure reads as the lost gesture rather than as its own status. */
export function lostGesture(
  error: unknown,
  fetchedByThisPress: boolean,
  elapsedMs: number,
): boolean {
  return (
    fetchedByThisPress &&
    error instanceof Error &&
    error.name === "NotAllowedError" &&
    elapsedMs < LOST_GESTURE_MS
  );
}

/** A failed add, by the prompt's page or the browser's. */
export function passkeyAddErrorText(error: unknown): string {
  if (error instanceof AccountApiError && error.code === "proof_needed") {
    return "You signed in a while ago, so add it in Account security instead: it asks for your password first.";
  }
  if (error instanceof Error && error.message !== "") return error.message;
  return "The passkey could not be added. Try again, or add one later in Account security.";
}

/** The words for the authenticator a user is likely to have on this device. */
export function authenticatorWords(userAgent: string, touchPoints: number): string {
  if (/iPhone|iPad/.test(userAgent) || (/Macintosh/.test(userAgent) && touchPoints > 1)) {
    return "Face ID or Touch ID";
  }
  if (/Android/.test(userAgent)) return "your fingerprint or screen lock";
  if (/Mac/.test(userAgent)) return "Touch ID or your Mac's password";
  if (/Windows/.test(userAgent)) return "Windows Hello: your face, fingerprint or PIN";
  return "your face, fingerprint or PIN";
}
