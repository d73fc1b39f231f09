// Pieces whose own work has not landed yet, behind the names the app root and the boot
// call, so each can be swapped for the real one without touching its callers.
import type { StaffSession } from "../account/staffSession";

/** Boot step: redeems a phone hand-off from the address; nothing to redeem yet. */
export async function redeemPhoneHandoff(): Promise<void> {}

/** Boot step: redeems a staff-visit ticket from the address; nothing to redeem yet. */
export async function redeemStaffVisitTicket(): Promise<void> {}

/** Stores that the first-run welcome was seen; the welcome does not exist yet. */
export function markWelcomeTourSeen(): void {}

export function StaffVisitBanner({ session, sinceMs }: { session: StaffSession; sinceMs: number }) {
  return (
    <div className="zuvo-staff-banner" role="status" data-since-ms={sinceMs}>
      {`ZUVO staff visit · ${session.staffEmail || "staff"}`}
    </div>
  );
}

export function StaffCodeOverlay() {
  return null;
}
