import { readStoredText, writeStoredText } from "../../runtime/storage";
import type { RecentSignIn } from "./recentSignIn";

export const PASSKEY_OFFER_WINDOW_MS = 480_000;
export const PASSKEY_OFFER_SNOOZE_MS = 720 * 60 * 60_000;
export const PASSKEY_OFFER_NOT_NOW_KEY = "zuvo.passkeyOffer.notNow.";

export type PasskeyRoute = "here" | "browser";

/** The parts of a `sign_in_methods` answer the offer reads; anything missing reads as "no". */
export interface OfferMethods {
  passwordless?: unknown;
  passkeys?: unknown;
  passkey_limit?: unknown;
  add_needs_proof?: unknown;
  rp_id?: unknown;
}

export interface OfferPlace {
  desktop: boolean;
  /** `passkeysUsableHere` for a relying-party id. */
  usableFor: (rpId: string) => boolean;
}

/** How the offer would add a passkey, or null when it should not be made at all. */
export function passkeyOfferRoute(methods: OfferMethods, place: OfferPlace): PasskeyRoute | null {
  if (methods.passwordless !== true) return null;
  if (Array.isArray(methods.passkeys) && methods.passkeys.length > 0) return null;
  if (typeof methods.passkey_limit !== "number" || !(methods.passkey_limit > 0)) return null;
  if (methods.add_needs_proof === true) return null;
  if (place.desktop) return "browser";
  const rpId = typeof methods.rp_id === "string" ? methods.rp_id : "";
  return place.usableFor(rpId) ? "here" : null;
}

/** Whether the recent sign-in mark speaks for this user now. */
export function recentSignInApplies(
  mark: RecentSignIn | null,
  user: { email: string; staffVisit: boolean },
  nowMs: number,
): boolean {
  if (!mark || user.staffVisit) return false;
  if (mark.email !== user.email.trim().toLowerCase()) return false;
  const age = nowMs - mark.atMs;
  return age >= 0 && age < PASSKEY_OFFER_WINDOW_MS;
}

export function offerSnoozed(uid: string, nowMs: number): boolean {
  const stored = Number(readStoredText(PASSKEY_OFFER_NOT_NOW_KEY + uid));
  return Number.isFinite(stored) && stored > 0 && nowMs - stored < PASSKEY_OFFER_SNOOZE_MS;
}

export function snoozeOffer(uid: string, nowMs: number): void {
  writeStoredText(PASSKEY_OFFER_NOT_NOW_KEY + uid, String(nowMs));
}
