import { signInWithCustomToken, signOut } from "firebase/auth";
import { clearBrowserSession, SESSION_ORIGIN_KEY, writeTabMarker } from "./browserSession";
import { cloudHandles } from "./cloud";
import { endpointUrl } from "./cloudConfig";
import { readReplyBody } from "./httpClient";
import {
  dropAddressFragment,
  fragmentParameter,
  takePrestartedRedemption,
} from "./prestartedRedemption";
import { isDesktopShell } from "./shell";

const HANDOFF_PARAMETER = "zuvo_handoff";
export const HANDOFF_TIMEOUT_MS = 10_000;
export const HANDOFF_FAILED_TEXT =
  "We could not open this sign-in link. Reopen it from the phone app, or sign in again.";

/** The tab keeps this mark for its life, even when the hand-off fails. */
export function markPhoneSession(root: HTMLElement = document.documentElement): void {
  try {
    window.sessionStorage.setItem(SESSION_ORIGIN_KEY, "mobile");
  } catch {
    // Unreadable tab storage already counts as a phone session.
  }
  root.setAttribute("data-zuvo-session", "mobile");
}

function timedOut(signal: AbortSignal): Promise<never> {
  return new Promise((_resolve, reject) => {
    const fail = () => reject(new Error("The exchange timed out"));
    if (signal.aborted) fail();
    else signal.addEventListener("abort", fail, { once: true });
  });
}

async function exchange(id: string, signal: AbortSignal): Promise<string> {
  const prestarted = takePrestartedRedemption("__zuvoHandoffRedeem", id);
  let response = prestarted ? await Promise.race([prestarted, timedOut(signal)]) : null;
  if (!response || response.status === 400)
    response = await fetch(endpointUrl("consumeMobileDashboardHandoff"), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ handoffId: id }),
      signal,
    });
  const body = await Promise.race([readReplyBody(response), timedOut(signal)]);
  if (!response.ok || body.ok !== true || typeof body.token !== "string" || body.token === "")
    throw new Error("The link has expired");
  return body.token;
}

/** Boot step in a browser: a link from the phone app signs this tab in, marked as a phone session. */
export async function redeemPhoneHandoff(): Promise<void> {
  if (isDesktopShell()) return;
  const id = fragmentParameter(HANDOFF_PARAMETER);
  if (!id) return;
  const timer = new AbortController();
  const timeout = setTimeout(() => timer.abort(), HANDOFF_TIMEOUT_MS);
  markPhoneSession();
  const { auth } = cloudHandles;
  try {
    await signInWithCustomToken(auth, await exchange(id, timer.signal));
    writeTabMarker();
  } catch {
    await signOut(auth).catch(() => {});
    try {
      clearBrowserSession();
    } catch {
      // Signed out is what matters.
    }
    throw new Error(HANDOFF_FAILED_TEXT);
  } finally {
    clearTimeout(timeout);
    dropAddressFragment();
  }
}
