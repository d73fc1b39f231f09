import { onIdTokenChanged, signOut } from "firebase/auth";
import { callAccountEndpointSignedIn } from "../accountApi";
import { clearBrowserSession } from "../../runtime/browserSession";
import { cloudHandles } from "../../runtime/cloud";
import { endpointUrl } from "../../runtime/cloudConfig";
import { forgetStaffConsoleAddress, staffConsoleAddress } from "./staffConsole";

export const STAFF_VISIT_LIMIT_MS = 43_200_000;
const REPLACE_AFTER_CLOSE_MS = 400;

export type StaffCloseReason = "close" | "handed_over";

// The newest identity token, for the beacon: a closing page cannot wait for one.
let keptToken: string | null = null;

/** Runs a step whose failure must not stop what follows it. */
export const quietly = async (step: () => Promise<unknown> | unknown) => {
  try {
    await step();
  } catch {
    // What follows, or the sentence shown afterwards, is what matters.
  }
};

/** Tells the server, signs the tab out and leaves: to the staff console when known, else "/". */
export async function closeStaffVisit(reason: StaffCloseReason): Promise<void> {
  const consoleAddress = staffConsoleAddress();
  const returnAddress = consoleAddress ? `${consoleAddress}/factory-access` : "/";
  await quietly(() => callAccountEndpointSignedIn("staffVisit", { action: "close", reason }));
  keptToken = null;
  await quietly(() => signOut(cloudHandles.auth));
  await quietly(clearBrowserSession);
  await quietly(forgetStaffConsoleAddress);
  window.close();
  // A tab the browser will not close is sent on instead.
  setTimeout(() => window.location.replace(returnAddress), REPLACE_AFTER_CLOSE_MS);
}

/** On the page's last moment, a beacon closes the visit with the newest token; answers its removal. */
export function watchStaffVisitClose(): () => void {
  const stopWatching = onIdTokenChanged(cloudHandles.auth, (user) => {
    if (!user) keptToken = null;
    else
      void user.getIdToken().then(
        (token) => (keptToken = token),
        () => {},
      );
  });
  const onPageHide = () => {
    if (!keptToken) return;
    const body = JSON.stringify({ action: "close", reason: "tab_closed", id_token: keptToken });
    navigator.sendBeacon(endpointUrl("staffVisit"), new Blob([body], { type: "text/plain" }));
  };
  window.addEventListener("pagehide", onPageHide);
  return () => {
    stopWatching();
    window.removeEventListener("pagehide", onPageHide);
  };
}
