import { browserIsOffline, errorCode } from "../../runtime/errorFacts";
import { MINUTE_MS } from "../../runtime/time";

export function lockedAgoText(lockedAtMs: number, nowMs: number): string {
  const minutes = Math.floor(Math.max(0, nowMs - lockedAtMs) / MINUTE_MS);
  if (minutes < 1) return "Locked just now";
  if (minutes === 1) return "Locked a minute ago";
  if (minutes < 60) return `Locked ${minutes} minutes ago`;
  const hours = Math.floor(minutes / 60);
  if (hours === 1) return "Locked an hour ago";
  if (hours < 24) return `Locked ${hours} hours ago`;
  const days = Math.floor(hours / 24);
  return days === 1 ? "Locked yesterday" : `Locked ${days} days ago`;
}

export const NOT_CONNECTED_UNLOCK_TEXT =
  "This computer is not connected, so your password could not be checked. Check the network and try again — your factory is still here, and nothing has been lost. Do not sign out: getting back in needs the internet.";
const TOO_MANY_TEXT = "Too many attempts. Please wait a few minutes before trying again.";
const WRONG_PASSWORD_TEXT = "That password is not right. Try again, or sign out and back in.";

/** An offline browser outranks whatever the service said: the password was never checked. */
export function unlockErrorText(error: unknown, online: boolean = !browserIsOffline()): string {
  const code = errorCode(error);
  if (code === "auth/too-many-requests") return TOO_MANY_TEXT;
  if (!online || code === "auth/network-request-failed" || code === "auth/internal-error")
    return NOT_CONNECTED_UNLOCK_TEXT;
  return WRONG_PASSWORD_TEXT;
}
