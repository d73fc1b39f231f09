// Pieces whose own work has not landed yet, behind the names the app root and the boot
// call, so each can be swapped for the real one without touching its callers.

/** Boot step: redeems a phone hand-off from the address; nothing to redeem yet. */
export async function redeemPhoneHandoff(): Promise<void> {}

/** Stores that the first-run welcome was seen; the welcome does not exist yet. */
export function markWelcomeTourSeen(): void {}
