import { browserSessionPersistence, type Auth } from "firebase/auth";
import { cloudHandles } from "./cloud";
import { isDesktopShell } from "./shell";

export const TAB_MARKER_KEY = "zuvo_auth_tab";
export const SESSION_ORIGIN_KEY = "zuvo_session_origin";
export const SESSION_CACHE_KEY = "zuvo_session_cache";
const TAB_STORAGE_TEXT =
  "This browser could not save your sign-in session. Please allow session storage and sign in again.";

/** In a browser, marks this tab as the one that signed in (throws when storage refuses). */
export function writeTabMarker(): void {
  if (isDesktopShell()) return;
  window.sessionStorage.setItem(TAB_MARKER_KEY, "1");
}

/** Called after every successful sign-in: a sign-in this tab cannot remember is undone. */
export async function markTabSignedIn(): Promise<void> {
  try {
    writeTabMarker();
  } catch {
    try {
      await cloudHandles.auth.signOut();
    } catch {
      // The failure below is what the user needs to see.
    }
    throw new Error(TAB_STORAGE_TEXT);
  }
}

const forgetting = (remove: () => void) => {
  try {
    remove();
  } catch {
    // Nothing stored, nothing to forget.
  }
};

/** Forgets that this tab signed in (browser only; storage refusals are ignored). */
export function clearBrowserSession(): void {
  if (isDesktopShell()) return;
  forgetting(() => window.sessionStorage.removeItem(TAB_MARKER_KEY));
  forgetting(() => window.sessionStorage.removeItem(SESSION_CACHE_KEY));
  forgetting(() => window.localStorage.removeItem(SESSION_CACHE_KEY));
}

function tabMarked(): boolean {
  try {
    return window.sessionStorage.getItem(TAB_MARKER_KEY) === "1";
  } catch {
    return false;
  }
}

/** A phone session must not be offered what a desktop tab gets; unreadable storage counts as one. */
export function isPhoneHandoffSession(): boolean {
  if (isDesktopShell()) return false;
  try {
    return window.sessionStorage.getItem(SESSION_ORIGIN_KEY) === "mobile";
  } catch {
    return true;
  }
}

export type SessionAuth = Pick<
  Auth,
  "currentUser" | "authStateReady" | "signOut" | "setPersistence"
>;

/**
 * Boot step in a browser: a sign-in belongs to the tab that made it, so one restored
 * from another tab or an earlier visit is undone, and from now on the sign-in ends
 * with the tab.
 */
export async function guardBrowserSession(
  auth: SessionAuth = cloudHandles.auth,
  root: HTMLElement = document.documentElement,
): Promise<void> {
  if (isDesktopShell()) return;
  await auth.authStateReady();
  if (auth.currentUser && !tabMarked()) await auth.signOut();
  await auth.setPersistence(browserSessionPersistence);
  if (!auth.currentUser) clearBrowserSession();
  root.setAttribute("data-zuvo-session", isPhoneHandoffSession() ? "mobile" : "direct");
}
