import { allowLastSessionSaving } from "../runtime/lastSession";
import { readProfileCache, saveProfileCache, type CachedProfile } from "../runtime/profileCache";
import { browserIsOffline, errorCode, errorMessage } from "../runtime/errorFacts";
import { adminNotAllowedHere, isAdminAccount } from "./adminRules";
import { provisionFactory, requestFactory, type FactoryRequestOutcome } from "./provisioning";
import { updateRememberedName } from "./rememberedAccounts";
import { rememberVerifiedEmail } from "./signIn";
import { staffSessionFromClaims } from "./staffSession";
import {
  readTokenClaims,
  readUserProfile,
  readUserRecord,
  type SignedInUser,
  type UserProfile,
  type UserRecord,
} from "./userProfile";

export const ACCOUNT_NOT_USABLE_HERE = "This account can't be used here.";
export const FACTORY_SETUP_FAILED_TEXT =
  "Your email is verified, but Zuvo could not finish setting up your factory. Check the internet connection, then sign in again with this account.";

export type BootstrapPhase = "checking" | "verifying" | "profile" | "provisioning" | "ready";

export interface AccountBootstrapState {
  loading: boolean;
  phase: BootstrapPhase;
  user: UserProfile | null;
  error: string | null;
  refreshProfile: () => Promise<void>;
  reloadAccount: () => Promise<void>;
  recheckSignIn: () => void;
}

export function accountLoadErrorText(error: unknown): string {
  const code = errorCode(error);
  if (code === "unavailable" || code === "auth/network-request-failed" || browserIsOffline()) {
    return "Zuvo could not reach the cloud, so it could not open your factory. Check the internet connection, then try again.";
  }
  if (code === "permission-denied")
    return "This account is not allowed to open a factory. Ask your Zuvo contact to check it.";
  return "Could not load your account. Check the internet connection, then try again.";
}

export function isOfflineLikeError(error: unknown): boolean {
  const code = errorCode(error).toLowerCase();
  if (
    [
      "unavailable",
      "deadline-exceeded",
      "auth/network-request-failed",
      "auth/internal-error",
    ].includes(code)
  )
    return true;
  const message = errorMessage(error).toLowerCase();
  return ["client is offline", "network error", "failed to fetch", "network request failed"].some(
    (m) => message.includes(m),
  );
}

/** What the bootstrap needs of the authentication service. */
export interface BootstrapAuth {
  readonly currentUser: SignedInUser | null;
  onAuthStateChanged(listener: (user: SignedInUser | null) => void): () => void;
  signOut(): Promise<void>;
}

export interface BootstrapDeps {
  auth: BootstrapAuth;
  readRecord?: (uid: string) => Promise<UserRecord>;
  requestFactory?: (user: SignedInUser) => Promise<FactoryRequestOutcome>;
  onOnline?: (listener: () => void) => () => void;
}

const RETRY_BASE_MS = 3_000;
const RETRY_CAP_MS = 30_000;

function toCached(profile: UserProfile): CachedProfile {
  const cached: CachedProfile = {
    uid: profile.uid,
    email: profile.email,
    displayName: profile.displayName,
    role: profile.role,
    factoryId: profile.factoryId,
    factoryName: profile.factoryName,
    gateways: profile.gateways,
    onboardingComplete: profile.onboardingComplete,
  };
  if (profile.phone !== undefined) cached.phone = profile.phone;
  return cached;
}

function fromCached(cached: CachedProfile): UserProfile {
  return { ...cached, provisioningPending: false, walkthrough: { due: false, screensSeen: [] } };
}

const windowOnline = (listener: () => void) => {
  window.addEventListener("online", listener);
  return () => window.removeEventListener("online", listener);
};

type StateListener = () => void;

/**
 * The checks between "the cloud reports a signed-in user" and "the dashboard may
 * open a factory", run on every sign-in change. The hook wraps this store.
 */
export function createAccountBootstrap(deps: BootstrapDeps) {
  const { auth } = deps;
  const readRecord = deps.readRecord ?? readUserRecord;
  const request = deps.requestFactory ?? requestFactory;
  const onOnline = deps.onOnline ?? windowOnline;
  const listeners = new Set<StateListener>();

  let generation = 0;
  let running: { uid: string; generation: number; refreshToken: string; verified: boolean } | null =
    null;
  let adminSignedOut = false;
  let retries = 0;
  let cancelRetry: (() => void) | null = null;
  let unsubscribeAuth: (() => void) | null = null;
  const provisioning = new Map<string, Promise<boolean>>();

  let state: AccountBootstrapState = {
    loading: true,
    phase: "checking",
    user: null,
    error: null,
    refreshProfile: () => reloadAccount().catch(() => {}),
    reloadAccount: () => reloadAccount(),
    recheckSignIn: () => onSignInChange(auth.currentUser),
  };

  const set = (patch: Partial<AccountBootstrapState>) => {
    state = { ...state, ...patch };
    listeners.forEach((l) => l());
  };

  const clearRetry = () => {
    cancelRetry?.();
    cancelRetry = null;
  };

  const provisionOnce = (user: SignedInUser, gen: number, cancelled: () => boolean) => {
    // A provisioning already running for this user and generation is shared.
    const key = `${user.uid}:${gen}`;
    let shared = provisioning.get(key);
    if (!shared) {
      shared = provisionFactory(user, cancelled, request).finally(() => provisioning.delete(key));
      provisioning.set(key, shared);
    }
    return shared;
  };

  const needsFactory = (p: UserProfile) => !p.factoryId || p.provisioningPending;

  const accept = (profile: UserProfile) => {
    // Nothing of a staff visit is kept on this computer.
    if (!profile.staffSession) {
      allowLastSessionSaving();
      if (profile.factoryId) saveProfileCache(toCached(profile));
      updateRememberedName(profile.email, profile.displayName ?? "");
    }
    set({ user: profile, error: null });
  };

  const scheduleRetry = (user: SignedInUser, gen: number) => {
    clearRetry();
    const delay = Math.min(RETRY_CAP_MS, RETRY_BASE_MS * 2 ** retries);
    retries += 1;
    let fired = false;
    const fire = () => {
      if (fired) return;
      fired = true;
      clearRetry();
      void check(user, gen);
    };
    const timer = setTimeout(fire, delay);
    const offOnline = onOnline(fire);
    cancelRetry = () => {
      clearTimeout(timer);
      offOnline();
    };
  };

  const fallBack = async (
    user: SignedInUser,
    gen: number,
    error: unknown,
    cancelled: () => boolean,
  ) => {
    // Only a connection problem opens the cached factory; a refusal must be seen.
    let profile: UserProfile | null = null;
    const cached = isOfflineLikeError(error) ? readProfileCache(user.uid) : null;
    if (cached) {
      const claims = await readTokenClaims(user);
      if (cancelled()) return;
      profile = fromCached(cached);
      const staffSession = staffSessionFromClaims(claims);
      if (staffSession) profile.staffSession = staffSession;
      else if (claims.zuvo_must_change === true) profile.mustChangePassword = true;
      if (adminNotAllowedHere(profile)) profile = null;
    }
    if (!profile) {
      set({ user: null, error: accountLoadErrorText(error) });
      return;
    }
    if (!profile.staffSession) allowLastSessionSaving();
    set({ user: profile, error: null });
    if (auth.currentUser) scheduleRetry(user, gen);
  };

  const check = async (user: SignedInUser, gen: number) => {
    const cancelled = () => gen !== generation || auth.currentUser?.uid !== user.uid;
    try {
      if (!user.emailVerified) {
        const claims = await readTokenClaims(user);
        if (cancelled()) return;
        if (!staffSessionFromClaims(claims)) {
          try {
            await user.reload();
          } catch {
            // An unanswered reload leaves the e-mail as it was.
          }
          if (cancelled()) return;
          if (!user.emailVerified) {
            set({ user: null });
            return;
          }
          set({ loading: true, phase: "verifying" });
        }
      }
      set({ phase: "profile" });
      let profile = await readUserProfile(user, readRecord);
      if (cancelled()) return;
      if (adminNotAllowedHere(profile)) {
        adminSignedOut = true;
        try {
          await auth.signOut();
        } catch {
          // Checked right below.
        }
        if (auth.currentUser?.uid === user.uid && gen === generation) {
          adminSignedOut = false;
          set({ user: null, error: ACCOUNT_NOT_USABLE_HERE });
        }
        return;
      }
      if (profile.mustChangePassword) {
        set({ user: profile, error: null });
        return;
      }
      if (!isAdminAccount(profile) && needsFactory(profile)) {
        set({ phase: "provisioning" });
        if (await provisionOnce(user, gen, cancelled)) {
          if (cancelled()) return;
          profile = await readUserProfile(user, readRecord);
        }
        if (cancelled()) return;
        if (needsFactory(profile)) {
          rememberVerifiedEmail(profile.email);
          set({ user: null, error: FACTORY_SETUP_FAILED_TEXT });
          return;
        }
      }
      accept(profile);
    } catch (error) {
      if (!cancelled()) await fallBack(user, gen, error, cancelled);
    } finally {
      if (!cancelled()) set({ phase: "ready", loading: false });
      if (running?.generation === gen) running = null;
    }
  };

  function onSignInChange(user: SignedInUser | null) {
    if (
      user &&
      running &&
      running.uid === user.uid &&
      running.generation === generation &&
      running.refreshToken === user.refreshToken &&
      running.verified === user.emailVerified
    ) {
      return;
    }
    const gen = ++generation;
    clearRetry();
    retries = 0;
    if (!user) {
      running = null;
      const error = adminSignedOut ? ACCOUNT_NOT_USABLE_HERE : null;
      adminSignedOut = false;
      set({ user: null, error, phase: "ready", loading: false });
      return;
    }
    running = {
      uid: user.uid,
      generation: gen,
      refreshToken: user.refreshToken,
      verified: user.emailVerified,
    };
    if (user.emailVerified) set({ loading: true, phase: "verifying" });
    void check(user, gen);
  }

  async function reloadAccount(): Promise<void> {
    const user = auth.currentUser;
    if (!user) return;
    const gen = generation;
    const cancelled = () => gen !== generation || auth.currentUser?.uid !== user.uid;
    let profile = await readUserProfile(user, readRecord);
    if (needsFactory(profile)) {
      await provisionOnce(user, gen, cancelled);
      profile = await readUserProfile(user, readRecord);
    }
    if (needsFactory(profile)) throw new Error(FACTORY_SETUP_FAILED_TEXT);
    if (!cancelled()) set({ user: profile });
  }

  return {
    getState: () => state,
    subscribe(listener: StateListener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start() {
      unsubscribeAuth ??= auth.onAuthStateChanged(onSignInChange);
    },
    stop() {
      unsubscribeAuth?.();
      unsubscribeAuth = null;
      generation += 1;
      clearRetry();
    },
  };
}

export type AccountBootstrap = ReturnType<typeof createAccountBootstrap>;
