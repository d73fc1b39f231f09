import { describe, expect, it } from "vitest";
import { DAY_MS, HOUR_MS, MINUTE_MS } from "../../runtime/time";
import { lockedAgoText, NOT_CONNECTED_UNLOCK_TEXT, unlockErrorText } from "./lockTexts";

describe("lockedAgoText", () => {
  it.each([
    [0, "Locked just now"],
    [59_999, "Locked just now"],
    [MINUTE_MS, "Locked a minute ago"],
    [2 * MINUTE_MS - 1, "Locked a minute ago"],
    [2 * MINUTE_MS, "Locked 2 minutes ago"],
    [59 * MINUTE_MS + 59_000, "Locked 59 minutes ago"],
    [HOUR_MS, "Locked an hour ago"],
    [2 * HOUR_MS - 1, "Locked an hour ago"],
    [23 * HOUR_MS + 59 * MINUTE_MS, "Locked 23 hours ago"],
    [DAY_MS, "Locked yesterday"],
    [2 * DAY_MS - 1, "Locked yesterday"],
    [3 * DAY_MS + 5 * HOUR_MS, "Locked 3 days ago"],
    // A clock that stepped back does not read as the future.
    [-5 * MINUTE_MS, "Locked just now"],
  ])("%i ms after the lock → %s", (elapsed, text) =>
    expect(lockedAgoText(1_000_000_000, 1_000_000_000 + elapsed)).toBe(text),
  );
});

describe("unlockErrorText", () => {
  const withCode = (code: string) => Object.assign(new Error("x"), { code });
  const wrong = "That password is not right. Try again, or sign out and back in.";
  const tooMany = "Too many attempts. Please wait a few minutes before trying again.";
  it.each([
    ["a wrong password", withCode("auth/wrong-password"), true, wrong],
    ["an invalid credential", withCode("auth/invalid-credential"), true, wrong],
    ["no code at all", new Error("boom"), true, wrong],
    ["too many tries", withCode("auth/too-many-requests"), true, tooMany],
    ["a lost request", withCode("auth/network-request-failed"), true, NOT_CONNECTED_UNLOCK_TEXT],
    ["an internal error", withCode("auth/internal-error"), true, NOT_CONNECTED_UNLOCK_TEXT],
    // Offline, the service never saw the password, whatever the error claims.
    ["a refusal while offline", withCode("auth/wrong-password"), false, NOT_CONNECTED_UNLOCK_TEXT],
  ])("%s", (_name, error, online, text) => expect(unlockErrorText(error, online)).toBe(text));
});
