import { signInWithCustomToken, signOut } from "firebase/auth";
import { clearBrowserSession, writeTabMarker } from "../../runtime/browserSession";
import { cloudHandles } from "../../runtime/cloud";
import { endpointUrl } from "../../runtime/cloudConfig";
import { forgetLastSession } from "../../runtime/lastSession";
import {
  dropAddressFragment,
  fragmentParameter,
  takePrestartedRedemption,
} from "../../runtime/prestartedRedemption";
import { isDesktopShell } from "../../runtime/shell";
import { readAccountReply } from "../accountApi";
import { quietly } from "./closeStaffVisit";
import { keepStaffConsoleAddress } from "./staffConsole";

const STAFF_TICKET_PARAMETER = "zuvo_staff_visit";
const STAFF_TICKET_FAILED_TEXT =
  "This staff link has been used or has run out. Open the factory again from the staff console.";

/** A text body keeps the call a simple request, with no preflight before the ticket is spent. */
const textJsonRequest = (body: object): RequestInit => ({
  method: "POST",
  headers: { "Content-Type": "text/plain;charset=UTF-8" },
  body: JSON.stringify(body),
});

async function sendRedemption(ticket: string): Promise<Response | undefined> {
  const prestarted = takePrestartedRedemption("__zuvoStaffVisitRedeem", ticket);
  try {
    return await (prestarted ??
      fetch(endpointUrl("staffVisit"), textJsonRequest({ action: "redeem_ticket", ticket })));
  } catch {
    return undefined;
  }
}

/** Boot step in a browser: a staff link signs the tab in as the factory's owner, marked as a visit. */
export async function redeemStaffVisitTicket(): Promise<void> {
  if (isDesktopShell()) return;
  const ticket = fragmentParameter(STAFF_TICKET_PARAMETER);
  if (!ticket) return;
  const { auth } = cloudHandles;
  try {
    if (auth.currentUser) await signOut(auth);
    // Nothing of the visit may be remembered on this computer.
    forgetLastSession();
    const reply = await readAccountReply(await sendRedemption(ticket));
    if (typeof reply.token !== "string" || reply.token === "") throw new Error("no token");
    await signInWithCustomToken(auth, reply.token);
    writeTabMarker();
    keepStaffConsoleAddress(reply.admin_url);
  } catch {
    await quietly(() => signOut(auth));
    await quietly(clearBrowserSession);
    throw new Error(STAFF_TICKET_FAILED_TEXT);
  } finally {
    dropAddressFragment();
  }
}
