import { cloudHandles } from "./cloud";
import { asError, browserIsOffline, errorCode, isPermissionError } from "./errorFacts";

export type Unsubscribe = () => void;

export interface RecoveryHandle {
  /** Subscribe again after a failure; `force` first forgets the retry count and back-off. */
  recover(force?: boolean): void;
  stop(): void;
}

const MAX_RETRIES = 3;
const FIRST_BACKOFF_MS = 30_000;
const REFRESH_ATTEMPT_GAP_MS = 60_000;
const REFRESH_SUCCESS_HOLD_MS = 60 * 60_000;

export const SIGN_OUT_TOKEN_CODES: readonly string[] = [
  "auth/user-token-expired",
  "auth/user-disabled",
  "auth/user-not-found",
  "auth/invalid-user-token",
];

export { isPermissionError };

let lastRefreshAttemptAt = Number.NEGATIVE_INFINITY;
let lastRefreshSuccess: { uid: string; until: number } | null = null;

/** Force-refreshes the identity token after a permission error; answers true only when it signed the user out. */
export async function refreshTokenOnDenied(now: number): Promise<boolean> {
  if (now - lastRefreshAttemptAt < REFRESH_ATTEMPT_GAP_MS) return false;
  const { auth } = cloudHandles;
  const user = auth.currentUser;
  if (!user) return false;
  if (lastRefreshSuccess && lastRefreshSuccess.uid === user.uid && now < lastRefreshSuccess.until)
    return false;
  lastRefreshAttemptAt = now;
  try {
    await user.getIdToken(true);
    lastRefreshSuccess = { uid: user.uid, until: now + REFRESH_SUCCESS_HOLD_MS };
    return false;
  } catch (error) {
    if (!SIGN_OUT_TOKEN_CODES.includes(errorCode(error)) || auth.currentUser?.uid !== user.uid)
      return false;
    try {
      await auth.signOut();
    } catch {
      // The session ends through the bootstrap either way.
    }
    return true;
  }
}

/**
 * Keeps a live listener alive through errors. It never retries by itself: callers
 * call `recover` on focus or visibility, and `recover(true)` when the network
 * returns, the token changes or the user asks.
 */
export function subscribeWithRecovery<T>(
  subscribe: (onNext: (delivery: T) => void, onFailure: (error: unknown) => void) => Unsubscribe,
  onData: (delivery: T) => boolean,
  onError: (error: Error) => void,
  isActive: () => boolean,
): RecoveryHandle {
  let stopped = false;
  let failed = false;
  let attempt = 0;
  let unsubscribe: Unsubscribe | null = null;
  let retries = 0;
  let nextRetryAt = 0;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;

  const close = () => {
    const current = unsubscribe;
    unsubscribe = null;
    current?.();
  };

  const cancelRetry = () => {
    if (retryTimer !== null) clearTimeout(retryTimer);
    retryTimer = null;
  };

  const fail = (error: Error) => {
    failed = true;
    close();
    if (isPermissionError(error)) void refreshTokenOnDenied(Date.now());
    onError(error);
  };

  const attemptSubscribe = () => {
    if (stopped || !isActive()) return;
    close();
    failed = false;
    const mine = ++attempt;
    const isCurrent = () => !stopped && !failed && mine === attempt && isActive();
    try {
      const off = subscribe(
        (delivery) => {
          if (!isCurrent()) return;
          if (onData(delivery)) {
            retries = 0;
            nextRetryAt = 0;
          }
        },
        (error) => {
          if (isCurrent()) fail(asError(error));
        },
      );
      if (isCurrent()) unsubscribe = off;
      else off();
    } catch (thrown) {
      if (isCurrent()) fail(new Error(thrown instanceof Error ? thrown.message : String(thrown)));
    }
  };

  attemptSubscribe();

  return {
    recover(force = false) {
      if (force) {
        retries = 0;
        nextRetryAt = 0;
        cancelRetry();
      }
      if (stopped || !failed || !isActive() || retries >= MAX_RETRIES || retryTimer !== null)
        return;
      retryTimer = setTimeout(
        () => {
          retryTimer = null;
          if (stopped || !failed || !isActive() || browserIsOffline()) return;
          retries += 1;
          nextRetryAt = Date.now() + FIRST_BACKOFF_MS * 2 ** (retries - 1);
          attemptSubscribe();
        },
        Math.max(0, nextRetryAt - Date.now()),
      );
    },
    stop() {
      stopped = true;
      cancelRetry();
      close();
    },
  };
}

/**
 * Lets failed listeners try again when the window comes back (focus, shown) and at once when
 * the network returns; answers the function that stops listening for those moments.
 */
export function recoverOnReturn(handles: () => readonly RecoveryHandle[]): () => void {
  const recover = (force: boolean) => handles().forEach((handle) => handle.recover(force));
  const onFocus = () => recover(false);
  const onVisibility = () => {
    if (document.visibilityState === "visible") recover(false);
  };
  const onOnline = () => recover(true);
  window.addEventListener("focus", onFocus);
  window.addEventListener("online", onOnline);
  document.addEventListener("visibilitychange", onVisibility);
  return () => {
    window.removeEventListener("focus", onFocus);
    window.removeEventListener("online", onOnline);
    document.removeEventListener("visibilitychange", onVisibility);
  };
}

/**
 * Opens a set of listeners that recover as `recoverOnReturn` lets them, and answers one handle for
 * the set. `open` gets the test the listeners ask whether they still count: false once stopped.
 */
export function openWithRecovery(
  open: (isActive: () => boolean) => readonly RecoveryHandle[],
): RecoveryHandle {
  let active = true;
  const handles = open(() => active);
  const stopRecovering = recoverOnReturn(() => handles);
  return {
    recover(force = false) {
      handles.forEach((handle) => handle.recover(force));
    },
    stop() {
      active = false;
      stopRecovering();
      handles.forEach((handle) => handle.stop());
    },
  };
}
