import { cloudHandles } from "./cloud";
import { isDesktopShell } from "./shell";

export const TAB_MARKER_KEY = "zuvo_auth_tab";
const TAB_STORAGE_TEXT = "This browser could not save your sign-in session. Please allow session storage and sign in again.";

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

/** Forgets that this tab signed in (browser only; storage refusals are ignored). */
export function clearBrowserSession(): void {
  if (isDesktopShell()) return;
  try {
    window.sessionStorage.removeItem(TAB_MARKER_KEY);
  } catch {
    // Nothing stored, nothing to forget.
  }
}
