// Pieces whose own work has not landed yet, behind the names the app root and the boot
// call, so each can be swapped for the real one without touching its callers.

/** Stores that the first-run welcome was seen; the welcome does not exist yet. */
export function markWelcomeTourSeen(): void {}
