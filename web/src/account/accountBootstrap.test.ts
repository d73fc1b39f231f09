import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";

vi.mock("../runtime/cloud", () => ({ cloudHandles: { auth: { currentUser: null }, db: {} } }));

import {
  ACCOUNT_NOT_USABLE_HERE,
  FACTORY_SETUP_FAILED_TEXT,
  createAccountBootstrap,
  isOfflineLikeError,
  type BootstrapAuth,
} from "./accountBootstrap";
import { profileFromRecord, type SignedInUser, type UserRecord } from "./userProfile";
import { adminRedirectPath } from "./adminRules";
import { forgetLastSession, readLastSession, saveLastSession } from "../runtime/lastSession";
import { readProfileCache, saveProfileCache } from "../runtime/profileCache";
import { VERIFIED_SIGN_IN_KEY } from "./signIn";
import type { FactoryRequestOutcome } from "./provisioning";

/** An authentication handle whose sign-in the test changes by hand. */
function fakeAuth() {
  const listeners = new Set<(u: SignedInUser | null) => void>();
  const auth = {
    currentUser: null as SignedInUser | null,
    onAuthStateChanged(listener: (u: SignedInUser | null) => void) {
      listeners.add(listener);
      listener(auth.currentUser);
      return () => listeners.delete(listener);
    },
    signOut: vi.fn(async () => {
      auth.currentUser = null;
      listeners.forEach((l) => l(null));
    }),
    signIn(user: SignedInUser | null) {
      auth.currentUser = user;
      listeners.forEach((l) => l(user));
    },
  };
  return auth;
}

function fakeUser(
  init: Partial<Omit<SignedInUser, "reload">> & { claims?: Record<string, unknown> } = {},
) {
  const { claims = {}, ...rest } = init;
  return {
    uid: "u1",
    email: "ravi@northfield.example",
    emailVerified: true,
    displayName: "Ravi",
    phoneNumber: null,
    refreshToken: "r1",
    reload: vi.fn(async () => {}),
    getIdToken: async () => "tok",
    getIdTokenResult: async () => ({ claims }),
    ...rest,
  };
}

const ownerRecord: UserRecord = {
  role: "owner",
  factory_id: "demo-factory",
  factory_name: "Northfield Knitting Mills",
  gateway_ids: ["G1"],
};

function setup(
  records: (uid: string) => Promise<UserRecord>,
  outcomes: FactoryRequestOutcome[] = [],
) {
  const auth = fakeAuth();
  const requestFactory = vi.fn(async () => outcomes.shift() ?? "failed");
  const readRecord = vi.fn(records);
  const online = new Set<() => void>();
  const bootstrap = createAccountBootstrap({
    auth: auth as unknown as BootstrapAuth,
    readRecord,
    requestFactory,
    onOnline: (l) => (online.add(l), () => online.delete(l)),
  });
  const phases: string[] = [];
  bootstrap.subscribe(() => {
    const p = bootstrap.getState().phase;
    if (phases[phases.length - 1] !== p) phases.push(p);
  });
  return {
    auth,
    bootstrap,
    readRecord,
    requestFactory,
    phases,
    goOnline: () => [...online].forEach((l) => l()),
  };
}

const offline = Object.assign(new Error("Failed to get document because the client is offline."), {
  code: "unavailable",
});
const denied = Object.assign(new Error("Missing or insufficient permissions."), {
  code: "permission-denied",
});

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeShell();
});

describe("useAccountBootstrap's store", () => {
  it("nobody signed in is ready without user or error", () => {
    const { bootstrap } = setup(async () => ownerRecord);
    expect(bootstrap.getState()).toMatchObject({ loading: true, phase: "checking" });
    bootstrap.start();
    expect(bootstrap.getState()).toMatchObject({
      loading: false,
      phase: "ready",
      user: null,
      error: null,
    });
  });

  it("a verified owner goes through the phases, is cached and may save the last session", async () => {
    forgetLastSession();
    const { auth, bootstrap, phases } = setup(async () => ownerRecord);
    bootstrap.start();
    auth.signIn(fakeUser());
    await vi.runAllTimersAsync();
    expect(phases).toEqual(["ready", "verifying", "profile", "ready"]);
    expect(bootstrap.getState()).toMatchObject({
      loading: false,
      error: null,
      user: { factoryId: "demo-factory", role: "owner", gateways: ["G1"] },
    });
    expect(readProfileCache("u1")?.factoryName).toBe("Northfield Knitting Mills");
    saveLastSession({
      factoryName: "N",
      atMs: Date.now(),
      machineCount: 1,
      gatewaysOnline: 1,
      gatewaysTotal: 1,
    });
    expect(readLastSession()).not.toBeNull();
  });

  it("an administrator inside the desktop shell is signed out with the not-usable text", async () => {
    installFakeShell();
    const { auth, bootstrap } = setup(async () => ({ role: " Admin " }));
    bootstrap.start();
    auth.signIn(fakeUser());
    await vi.runAllTimersAsync();
    expect(auth.signOut).toHaveBeenCalledTimes(1);
    expect(bootstrap.getState()).toMatchObject({
      user: null,
      error: ACCOUNT_NOT_USABLE_HERE,
      phase: "ready",
      loading: false,
    });
  });

  it("an administrator whose sign-out does not take effect still sees the text", async () => {
    installFakeShell();
    const { auth, bootstrap } = setup(async () => ({ role: "admin" }));
    auth.signOut.mockImplementation(async () => {});
    bootstrap.start();
    auth.signIn(fakeUser());
    await vi.runAllTimersAsync();
    expect(bootstrap.getState()).toMatchObject({ user: null, error: ACCOUNT_NOT_USABLE_HERE });
  });

  it("an administrator on the administration host is let through to its redirect", async () => {
    const { auth, bootstrap } = setup(async () => ({ role: "admin" }));
    bootstrap.start();
    auth.signIn(fakeUser());
    await vi.runAllTimersAsync();
    const user = bootstrap.getState().user;
    expect(user?.role).toBe("admin");
    expect(user && adminRedirectPath(user)).toBe("/factory-access");
  });

  it("provisioning: three failed calls 1,500 ms apart end in the set-up text with the e-mail kept", async () => {
    const { auth, bootstrap, requestFactory, phases } = setup(async () => ({ role: "owner" }));
    bootstrap.start();
    auth.signIn(fakeUser());
    await vi.advanceTimersByTimeAsync(0);
    expect(bootstrap.getState().phase).toBe("provisioning");
    expect(requestFactory).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1_499);
    expect(requestFactory).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(requestFactory).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(requestFactory).toHaveBeenCalledTimes(3);
    await vi.runAllTimersAsync();
    expect(phases).toEqual(["ready", "verifying", "profile", "provisioning", "ready"]);
    expect(bootstrap.getState()).toMatchObject({ user: null, error: FACTORY_SETUP_FAILED_TEXT });
    expect(sessionStorage.getItem(VERIFIED_SIGN_IN_KEY)).toBe("ravi@northfield.example");
  });

  it("provisioning that allocates reads the profile again and opens the factory", async () => {
    let record: UserRecord = { role: "owner", provisioning_pending: true };
    const { auth, bootstrap, requestFactory } = setup(async () => record);
    requestFactory.mockImplementation(async () => {
      if (requestFactory.mock.calls.length === 2) {
        record = ownerRecord;
        return "allocated";
      }
      return "failed";
    });
    bootstrap.start();
    auth.signIn(fakeUser());
    await vi.runAllTimersAsync();
    expect(requestFactory).toHaveBeenCalledTimes(2);
    expect(bootstrap.getState()).toMatchObject({
      error: null,
      user: { factoryId: "demo-factory" },
    });
  });

  it("a declined request stops at once", async () => {
    const { auth, bootstrap, requestFactory } = setup(async () => ({}), ["declined"]);
    bootstrap.start();
    auth.signIn(fakeUser());
    await vi.runAllTimersAsync();
    expect(requestFactory).toHaveBeenCalledTimes(1);
    expect(bootstrap.getState().error).toBe(FACTORY_SETUP_FAILED_TEXT);
  });

  it("offline with a cached profile opens it at once and retries after 3, 6, 12, 24, 30, 30 s", async () => {
    saveProfileCache({
      uid: "u1",
      email: "ravi@northfield.example",
      displayName: "Ravi",
      role: "owner",
      factoryId: "demo-factory",
      factoryName: "Northfield",
      gateways: ["G1"],
      onboardingComplete: true,
    });
    let failing = true;
    const { auth, bootstrap, readRecord } = setup(async () => {
      if (failing) throw offline;
      return { ...ownerRecord, factory_name: "Northfield Knitting Mills (fresh)" };
    });
    bootstrap.start();
    auth.signIn(fakeUser({ claims: { zuvo_must_change: true } }));
    await vi.advanceTimersByTimeAsync(0);
    expect(bootstrap.getState()).toMatchObject({
      phase: "ready",
      error: null,
      user: { factoryName: "Northfield", mustChangePassword: true },
    });
    const reads: number[] = [];
    for (const gap of [3_000, 6_000, 12_000, 24_000, 30_000, 30_000]) {
      await vi.advanceTimersByTimeAsync(gap - 1);
      reads.push(readRecord.mock.calls.length);
      await vi.advanceTimersByTimeAsync(1);
    }
    expect(reads).toEqual([1, 2, 3, 4, 5, 6]);
    expect(readRecord).toHaveBeenCalledTimes(7);
    failing = false;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(bootstrap.getState().user?.factoryName).toBe("Northfield Knitting Mills (fresh)");
    await vi.advanceTimersByTimeAsync(120_000);
    expect(readRecord).toHaveBeenCalledTimes(8);
  });

  it("the online event runs the retry at once", async () => {
    saveProfileCache({
      uid: "u1",
      email: "",
      displayName: null,
      role: "owner",
      factoryId: "demo-factory",
      factoryName: "N",
      gateways: [],
      onboardingComplete: false,
    });
    let failing = true;
    const { auth, bootstrap, readRecord, goOnline } = setup(async () => {
      if (failing) throw offline;
      return ownerRecord;
    });
    bootstrap.start();
    auth.signIn(fakeUser());
    await vi.advanceTimersByTimeAsync(0);
    failing = false;
    goOnline();
    await vi.advanceTimersByTimeAsync(0);
    expect(readRecord).toHaveBeenCalledTimes(2);
    expect(bootstrap.getState().user?.factoryName).toBe("Northfield Knitting Mills");
  });

  it.each([
    [
      "offline without a cache",
      offline,
      false,
      "Zuvo could not reach the cloud, so it could not open your factory. Check the internet connection, then try again.",
    ],
    [
      "permission denied, even with a cache",
      denied,
      true,
      "This account is not allowed to open a factory. Ask your Zuvo contact to check it.",
    ],
    [
      "any other failure",
      new Error("boom"),
      true,
      "Could not load your account. Check the internet connection, then try again.",
    ],
  ])("%s shows its sentence and no factory", async (_name, failure, cached, text) => {
    if (cached) {
      saveProfileCache({
        uid: "u1",
        email: "",
        displayName: null,
        role: "owner",
        factoryId: "demo-factory",
        factoryName: "N",
        gateways: [],
        onboardingComplete: false,
      });
    }
    const { auth, bootstrap, readRecord } = setup(async () => {
      throw failure;
    });
    bootstrap.start();
    auth.signIn(fakeUser());
    await vi.advanceTimersByTimeAsync(60_000);
    expect(bootstrap.getState()).toMatchObject({
      user: null,
      error: text,
      phase: "ready",
      loading: false,
    });
    expect(readRecord).toHaveBeenCalledTimes(1);
  });

  it("a staff visitor with an unverified e-mail is not asked to verify, and nothing of the visit is kept", async () => {
    forgetLastSession();
    const { auth, bootstrap } = setup(async () => ownerRecord);
    bootstrap.start();
    const user = fakeUser({
      emailVerified: false,
      claims: {
        zuvo_staff_uid: " s-7 ",
        zuvo_staff_email: "help@zuvo.example",
        zuvo_staff_visit: "v1",
        auth_time: 1_700_000_000,
        zuvo_must_change: true,
      },
    });
    auth.signIn(user);
    await vi.runAllTimersAsync();
    expect(user.reload).not.toHaveBeenCalled();
    const profile = bootstrap.getState().user;
    expect(profile?.staffSession).toEqual({
      staffUid: "s-7",
      staffEmail: "help@zuvo.example",
      visitId: "v1",
      sinceMs: 1_700_000_000_000,
    });
    expect(profile?.mustChangePassword).toBeUndefined();
    expect(readProfileCache("u1")).toBeNull();
    saveLastSession({
      factoryName: "N",
      atMs: Date.now(),
      machineCount: 1,
      gatewaysOnline: 1,
      gatewaysTotal: 1,
    });
    expect(readLastSession()).toBeNull();
  });

  it("an owner who stays unverified after a reload goes back to the sign-in screen", async () => {
    const { auth, bootstrap, readRecord } = setup(async () => ownerRecord);
    bootstrap.start();
    const user = fakeUser({ emailVerified: false });
    auth.signIn(user);
    await vi.runAllTimersAsync();
    expect(user.reload).toHaveBeenCalledTimes(1);
    expect(readRecord).not.toHaveBeenCalled();
    expect(bootstrap.getState()).toMatchObject({ user: null, phase: "ready", loading: false });
  });

  it("a sign-out during the profile read drops the late answer", async () => {
    let answer: (r: UserRecord) => void = () => {};
    const { auth, bootstrap } = setup(
      () => new Promise<UserRecord>((resolve) => (answer = resolve)),
    );
    bootstrap.start();
    auth.signIn(fakeUser());
    await vi.advanceTimersByTimeAsync(0);
    await auth.signOut();
    answer(ownerRecord);
    await vi.runAllTimersAsync();
    expect(bootstrap.getState()).toMatchObject({ user: null, error: null, phase: "ready" });
  });

  it("reloadAccount provisions when needed and fails with the set-up text", async () => {
    const { auth, bootstrap, requestFactory } = setup(async () => ({}), ["declined", "declined"]);
    auth.currentUser = fakeUser();
    const reload = bootstrap
      .getState()
      .reloadAccount()
      .catch((e: unknown) => e);
    await vi.runAllTimersAsync();
    expect(await reload).toEqual(new Error(FACTORY_SETUP_FAILED_TEXT));
    expect(requestFactory).toHaveBeenCalledTimes(1);
    await expect(bootstrap.getState().refreshProfile()).resolves.toBeUndefined();
  });
});

describe("profileFromRecord", () => {
  const user = fakeUser({ displayName: "Account Name" });
  it.each([
    [
      "later asked than changed",
      {
        new_password_asked_at: "2026-05-02T10:00:00Z",
        password_changed_at: "2026-05-01T10:00:00Z",
      },
      true,
    ],
    [
      "equal texts",
      {
        new_password_asked_at: "2026-05-02T10:00:00Z",
        password_changed_at: "2026-05-02T10:00:00Z",
      },
      undefined,
    ],
    ["asked, never changed", { new_password_asked_at: "2026-05-02" }, true],
    ["asked is not a text", { new_password_asked_at: 5 }, undefined],
  ])("newPasswordAsked when %s", (_name, record, expected) => {
    expect(profileFromRecord(user, record, {}).newPasswordAsked).toBe(expected);
  });

  it("reads names, ids and lists in their order of preference", () => {
    expect(
      profileFromRecord(
        user,
        { displayName: "Second", name: "Third", factoryId: "f2", gateways: ["G2", 3], role: "" },
        {},
      ),
    ).toMatchObject({
      displayName: "Second",
      factoryId: "f2",
      gateways: ["G2"],
      role: "owner",
      onboardingComplete: false,
      provisioningPending: false,
    });
    expect(profileFromRecord(user, {}, { zuvo_must_change: true })).toMatchObject({
      displayName: "Account Name",
      mustChangePassword: true,
      walkthrough: { due: false, screensSeen: [] },
    });
    expect(
      profileFromRecord(
        user,
        { walkthrough_due: true, walkthrough_seen_at: "bad", tour_screens_seen: { live: 1 } },
        {},
      ).walkthrough,
    ).toEqual({ due: true, seenAtMs: 0, screensSeen: ["live"] });
  });
});

describe("isOfflineLikeError", () => {
  it.each([
    [{ code: "unavailable" }, true],
    [{ code: "deadline-exceeded" }, true],
    [{ code: "auth/network-request-failed" }, true],
    [{ code: "auth/internal-error" }, true],
    [new TypeError("Failed to fetch"), true],
    [new Error("Failed to get document because the client is offline."), true],
    [{ code: "permission-denied" }, false],
    [new Error("boom"), false],
  ])("%o → %s", (error, expected) => expect(isOfflineLikeError(error)).toBe(expected));
});
