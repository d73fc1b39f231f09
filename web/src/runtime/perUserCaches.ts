// Everything remembered for the signed-in user is dropped when the user changes.
import { forgetLastSession } from "./lastSession";
import { clearProfileCache } from "./profileCache";
import { clearWorkerServiceCache } from "./workerServiceCache";

// Caches of later subsystems (report shift options, day stories) register here when
// their module loads; a module never loaded holds nothing to clear.
const registeredClearers = new Map<string, () => void>();

export function registerPerUserCache(name: string, clear: () => void): void {
  registeredClearers.set(name, clear);
}

/** Safe to call repeatedly: an ordinary sign-out runs it twice. */
export function clearPerUserCaches(): void {
  clearWorkerServiceCache();
  for (const clear of registeredClearers.values()) {
    try {
      clear();
    } catch {
      // one failing cache must not keep the others for the next user
    }
  }
  forgetLastSession();
  clearProfileCache();
}
