import { signOut } from "firebase/auth";
import { cloudHandles } from "../runtime/cloud";
import { clearBrowserSession } from "../runtime/browserSession";
import { clearPerUserCaches } from "../runtime/perUserCaches";
import { logError } from "../runtime/errorLog";

// The report bridge registers how its native file session ends; until it loads there is none.
let endReportSession: () => Promise<void> = async () => {};

export function setReportSessionEnder(end: () => Promise<void>): void {
  endReportSession = end;
}

export interface SignOutDeps {
  endReportSession: () => Promise<void>;
  cloudSignOut: () => Promise<void>;
  clearBrowserSession: () => Promise<void> | void;
}

const defaultDeps = (): SignOutDeps => ({
  endReportSession,
  cloudSignOut: () => signOut(cloudHandles.auth),
  clearBrowserSession,
});

/** Caches first, so nothing of this user is left for the next one even if the cloud sign-out fails. */
export async function signOutAndClear(
  deps: Pick<SignOutDeps, "cloudSignOut" | "clearBrowserSession"> = defaultDeps(),
): Promise<void> {
  clearPerUserCaches();
  await deps.cloudSignOut();
  try {
    await deps.clearBrowserSession();
  } catch {
    // The tab marker is only a hint; the sign-out itself has happened.
  }
}

/**
 * The one sign-out of every screen. The native report session is asked to end first, but
 * the user is signed out whatever it answers; a failed end is reported afterwards.
 */
export async function signOutOfApp(deps: SignOutDeps = defaultDeps()): Promise<void> {
  let endFailure: unknown = null;
  try {
    await deps.endReportSession();
  } catch (error) {
    endFailure = error;
  }
  await signOutAndClear(deps);
  if (endFailure !== null) {
    logError("Signing out", endFailure);
    throw endFailure;
  }
}
