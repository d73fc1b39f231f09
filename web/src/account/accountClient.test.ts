import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AGENTS, installFakeShell, removeFakeShell, setUserAgent } from "../testing/fakeShell";

const fake = vi.hoisted(() => {
  type FakeUser = {
    uid: string;
    email: string | null;
    emailVerified: boolean;
    getIdToken: (f?: boolean) => Promise<string>;
    reload: () => Promise<void>;
  };
  const auth = {
    currentUser: null as FakeUser | null,
    setPersistence: async (_p: unknown) => {},
    signOut: async () => {
      auth.currentUser = null;
    },
  };
  return { auth };
});
vi.mock("../runtime/cloud", () => ({ cloudHandles: { auth: fake.auth, db: { name: "db" } } }));
vi.mock("firebase/auth", () => ({
  browserLocalPersistence: "LOCAL",
  browserSessionPersistence: "SESSION",
  signInWithEmailAndPassword: vi.fn(async (_a: unknown, email: string) => {
    fake.auth.currentUser = {
      uid: "u1",
      email,
      emailVerified: email !== "new@example.com",
      getIdToken: async () => "tok",
      reload: async () => {},
    };
    return { user: fake.auth.currentUser };
  }),
  signInWithCustomToken: vi.fn(async () => {
    fake.auth.currentUser = {
      uid: "u1",
      email: "a@b.co",
      emailVerified: true,
      getIdToken: async () => "tok",
      reload: async () => {},
    };
    return { user: fake.auth.currentUser };
  }),
}));
const firestore = vi.hoisted(() => ({ setDoc: vi.fn(async () => {}) }));
vi.mock("firebase/firestore", () => ({
  doc: (_db: unknown, ...path: string[]) => path.join("/"),
  setDoc: firestore.setDoc,
  deleteField: () => "DELETE",
}));

import {
  AccountApiError,
  accountSecurity,
  accountSignIn,
  callAccountEndpoint,
  callAccountEndpointSignedIn,
} from "./accountApi";
import { authErrorText } from "./authErrorText";
import { signInWithCustomToken } from "firebase/auth";
import {
  accountAvatarGradient,
  accountInitials,
  forgetAccount,
  readRememberedAccounts,
  rememberAccount,
  updateRememberedName,
} from "./rememberedAccounts";
import { SIGN_IN_DEVICE_KEY, deviceBrowser, deviceOs, signInDevice } from "./signInDevice";
import {
  RESET_SENT_TEXT,
  ResetWaitError,
  reloadVerified,
  rememberVerifiedEmail,
  sendPasswordResetEmail,
  sendVerificationEmail,
  signInWithPassword,
  signInWithToken,
  staySignedIn,
  takeVerifiedEmail,
} from "./signIn";
import { isPasskeyHandoffUrl, passkeyPageOrigin } from "./passkeyHandoff";
import { clearRecentSignIn, recentSignIn } from "./passkeys/recentSignIn";
import {
  claimGateway,
  isDuplicateMachineRename,
  notifyAccountChanged,
  onAccountChanged,
  renameFactory,
  renameGateway,
  renameMachine,
  savePeakRpm,
  savePeakRpmBulk,
} from "./factoryAdmin";
import { errorLogEntries } from "../runtime/errorLog";

let fetchMock: ReturnType<typeof vi.fn>;
const reply = (status: number, body: unknown) =>
  new Response(typeof body === "string" ? body : JSON.stringify(body), { status });
const sentBody = (i = 0) => JSON.parse(fetchMock.mock.calls[i][1].body as string);
const sentHeaders = (i = 0) => new Headers(fetchMock.mock.calls[i][1].headers as HeadersInit);

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  fetchMock = vi.fn(async () => reply(200, { ok: true }));
  vi.stubGlobal("fetch", fetchMock);
  fake.auth.currentUser = null;
});
afterEach(() => {
  vi.unstubAllGlobals();
  removeFakeShell();
});

function signInFakeUser(verified = true) {
  const user = {
    uid: "u1",
    email: "ravi@example.com",
    emailVerified: verified,
    getIdToken: vi.fn(async (f?: boolean) => (f ? "fresh" : "tok")),
    reload: vi.fn(async () => {}),
  };
  fake.auth.currentUser = user;
  return user;
}

describe("callAccountEndpoint and readAccountReply", () => {
  it.each([
    ["200 ok", reply(200, { ok: true, step_token: "s" }), null, null],
    [
      "200 ok false",
      reply(200, { ok: false, error: "That code has expired.", code: "step_expired" }),
      "That code has expired.",
      "step_expired",
    ],
    ["500 not JSON", reply(500, "<html>"), "Request failed (500)", ""],
    ["410 without error", reply(410, { ok: false }), "Request failed (410)", ""],
  ])("%s", async (_name, response, message, code) => {
    fetchMock.mockResolvedValue(response);
    const result = callAccountEndpoint("accountFirstSignIn", { action: "start" });
    if (message === null) {
      await expect(result).resolves.toEqual({ ok: true, step_token: "s" });
    } else {
      const error = await result.catch((e: unknown) => e);
      expect(error).toBeInstanceOf(AccountApiError);
      expect(error).toMatchObject({
        name: "AccountApiError",
        message,
        code,
        status: response.status,
      });
    }
  });

  it("no answer at all is a network error with status 0", async () => {
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    await expect(callAccountEndpoint("accountSignIn", {})).rejects.toMatchObject({
      message: "Unable to reach the service. Check your connection and try again.",
      code: "network",
      status: 0,
    });
  });

  it("posts JSON to the endpoint, with the token only in the header", async () => {
    await callAccountEndpoint("accountSignIn", { action: "warm" }, "secret-token");
    const [url] = fetchMock.mock.calls[0];
    expect(url).toBe("http://127.0.0.1:47820/functions/accountSignIn");
    expect(sentHeaders().get("Authorization")).toBe("Bearer secret-token");
    expect(sentHeaders().get("Content-Type")).toBe("application/json");
    expect(`${url}${fetchMock.mock.calls[0][1].body}`).not.toContain("secret-token");
    expect(sentBody()).toEqual({ action: "warm" });
  });

  it("signed-in calls fail with signed_out when nobody is signed in", async () => {
    await expect(callAccountEndpointSignedIn("staffAccounts", {})).rejects.toMatchObject({
      code: "signed_out",
      status: 401,
      message: "You are no longer signed in. Please sign in again.",
    });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("device-bound actions carry the device, others do not", async () => {
    signInFakeUser();
    await accountSignIn("code_start", { email: "a@b.co" });
    await accountSignIn("warm", {});
    await accountSecurity("report", {});
    await accountSecurity("status", {});
    expect(sentBody(0)).toMatchObject({
      action: "code_start",
      email: "a@b.co",
      device: { kind: "web", app_version: "1.0.6" },
    });
    expect(sentBody(1)).toEqual({ action: "warm" });
    expect(sentBody(2).device).toBeDefined();
    expect(sentBody(3)).toEqual({ action: "status" });
    expect(sentHeaders(2).get("Authorization")).toBe("Bearer tok");
  });
});

describe("SignInDevice", () => {
  it("replaces a stored id of 12 characters by a new 24-character one, and keeps it", () => {
    localStorage.setItem(SIGN_IN_DEVICE_KEY, "abcdefghijkl");
    const first = signInDevice().id;
    expect(first).toMatch(/^[A-Za-z0-9_-]{24}$/);
    expect(localStorage.getItem(SIGN_IN_DEVICE_KEY)).toBe(first);
    expect(signInDevice().id).toBe(first);
  });

  it("is desktop without a browser inside the shell", () => {
    installFakeShell();
    setUserAgent(AGENTS.linux);
    const device = signInDevice();
    expect(device.kind).toBe("desktop");
    expect(device.os).toBe("linux");
    expect("browser" in device).toBe(false);
  });

  it.each([
    [
      "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) CriOS/120 Safari/604.1",
      5,
      "ios",
      "chrome",
    ],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) Version/17 Safari/605.1.15", 5, "ios", "safari"],
    [
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) Gecko/20100101 Firefox/128.0",
      0,
      "mac",
      "firefox",
    ],
    [
      "Mozilla/5.0 (Linux; Android 14) Chrome/126 Mobile Safari/537.36 EdgA/126",
      5,
      "android",
      "edge",
    ],
    ["Mozilla/5.0 (Windows NT 10.0) Chrome/126 Safari/537.36 Edg/126", 0, "windows", "edge"],
    ["Mozilla/5.0 (X11; CrOS x86_64) Chrome/126 Safari/537.36", 0, "linux", "chrome"],
    ["curl/8", 0, "other", "other"],
  ])("%s", (agent, touch, os, browser) => {
    expect(deviceOs(agent, touch)).toBe(os);
    expect(deviceBrowser(agent)).toBe(browser);
  });
});

describe("authErrorText", () => {
  const wrong =
    "The email or password entered is incorrect. Please verify your credentials and try again.";
  it.each([
    [{ code: "auth/invalid-credential" }, wrong],
    [{ code: "auth/invalid-login-credentials" }, wrong],
    [new Error("Firebase: Error (auth/wrong-password)."), wrong],
    [new Error("INVALID_CREDENTIAL"), wrong],
    [{ code: "auth/email-already-in-use" }, "An account already exists with this email address."],
    [
      { code: "auth/weak-password" },
      "Choose a stronger password that meets the minimum requirements.",
    ],
    [{ code: "auth/invalid-email" }, "Enter a valid email address."],
    [
      { code: "auth/user-disabled" },
      "This account access has been suspended. Please contact your administrator.",
    ],
    [
      { code: "auth/too-many-requests" },
      "Too many attempts. Please wait a few minutes before trying again.",
    ],
    [
      { code: "auth/network-request-failed" },
      "Unable to reach the service. Check your connection and try again.",
    ],
    [
      { code: "auth/internal-error" },
      "Unable to reach the service. Check your connection and try again.",
    ],
    [
      { code: "auth/operation-not-allowed" },
      "This sign-in option is not available. Please contact your administrator.",
    ],
    [
      new Error("Firebase: Error (auth/quota-exceeded)."),
      "This request could not be completed. Please try again.",
    ],
    [new Error("That code has expired."), "That code has expired."],
    [{}, "This request could not be completed. Please try again."],
  ])("%o", (error, text) => expect(authErrorText(error)).toBe(text));

  it("uses the caller's fallback", () => {
    expect(
      authErrorText(new Error("Firebase: Error (auth/argument-error)."), "Could not sign in."),
    ).toBe("Could not sign in.");
  });
});

describe("remembered accounts", () => {
  it("keeps at most 4, newest first; a fifth drops the oldest", () => {
    ["a@x.co", "b@x.co", "c@x.co", "d@x.co", "e@x.co"].forEach((email, i) =>
      rememberAccount(email, null, 1000 + i),
    );
    expect(readRememberedAccounts().map((a) => a.email)).toEqual([
      "e@x.co",
      "d@x.co",
      "c@x.co",
      "b@x.co",
    ]);
  });

  it("remembering an e-mail again in another case keeps one entry at the front", () => {
    rememberAccount("ravi@x.co", "Ravi", 1);
    rememberAccount("sita@x.co", "Sita", 2);
    rememberAccount("RAVI@x.co", "Ravi K", 3);
    expect(readRememberedAccounts()).toEqual([
      { email: "RAVI@x.co", displayName: "Ravi K", lastUsedMs: 3 },
      { email: "sita@x.co", displayName: "Sita", lastUsedMs: 2 },
    ]);
  });

  it("reads only well-formed entries and survives junk", () => {
    localStorage.setItem(
      "zuvo-app-remembered-accounts",
      JSON.stringify([
        { email: "no-at" },
        { email: "ok@x.co", lastUsedMs: "x" },
        7,
        null,
        { email: "new@x.co", lastUsedMs: 5 },
      ]),
    );
    expect(readRememberedAccounts().map((a) => a.email)).toEqual(["new@x.co", "ok@x.co"]);
    localStorage.setItem("zuvo-app-remembered-accounts", "{broken");
    expect(readRememberedAccounts()).toEqual([]);
  });

  it("updates a remembered name only when it changed, and forgets", () => {
    rememberAccount("ravi@x.co", "Ravi", 1);
    updateRememberedName("stranger@x.co", "Nobody");
    updateRememberedName("ravi@x.co", "  ");
    expect(readRememberedAccounts()).toEqual([
      { email: "ravi@x.co", displayName: "Ravi", lastUsedMs: 1 },
    ]);
    updateRememberedName("ravi@x.co", "Ravi Kumar");
    expect(readRememberedAccounts()[0].displayName).toBe("Ravi Kumar");
    forgetAccount("RAVI@x.co");
    expect(readRememberedAccounts()).toEqual([]);
  });

  it.each([
    ["", "?"],
    ["ravi.kumar@gmail.com", "RA"],
    ["Ravi Kumar", "RK"],
    ["Ravi Prasad Kumar", "RK"],
    ["sita", "SI"],
  ])("initials of %j are %j", (text, initials) => expect(accountInitials(text)).toBe(initials));

  it("the avatar gradient follows the character-code sum modulo 6", () => {
    expect(accountAvatarGradient("a")).toBe(accountAvatarGradient("g"));
    expect(accountAvatarGradient("a")).not.toBe(accountAvatarGradient("b"));
  });
});

describe("signing in", () => {
  it("in a browser always uses tab-session persistence, whatever was stored", async () => {
    localStorage.setItem("zuvo.app.staySignedIn.v1", "1");
    const setPersistence = vi.spyOn(fake.auth, "setPersistence");
    expect(staySignedIn()).toBe(false);
    expect(await signInWithPassword(" ravi@example.com ", "pw", true)).toBe("ok");
    expect(setPersistence).toHaveBeenCalledWith("SESSION");
    expect(sessionStorage.getItem("zuvo_auth_tab")).toBe("1");
    await vi.waitFor(() => expect(sentBody().action).toBe("report"));
  });

  it("in the shell keeps the sign-in unless switched off", async () => {
    installFakeShell();
    const setPersistence = vi.spyOn(fake.auth, "setPersistence");
    expect(staySignedIn()).toBe(true);
    await signInWithPassword("ravi@example.com", "pw");
    expect(setPersistence).toHaveBeenLastCalledWith("LOCAL");
    expect(localStorage.getItem("zuvo.app.staySignedIn.v1")).toBe("1");
    await signInWithPassword("ravi@example.com", "pw", false);
    expect(setPersistence).toHaveBeenLastCalledWith("SESSION");
    expect(staySignedIn()).toBe(false);
  });

  it("a custom-token sign-in marks the tab and sends no report", async () => {
    expect(await signInWithToken("custom-token", "code")).toBe("ok");
    expect(sessionStorage.getItem("zuvo_auth_tab")).toBe("1");
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("a password or e-mailed-code sign-in is the recent one; a passkey sign-in clears it", async () => {
    clearRecentSignIn();
    await signInWithPassword(" Ravi@Example.com ", "pw");
    expect(recentSignIn()?.email).toBe("ravi@example.com");
    await signInWithToken("custom-token", "passkey");
    expect(recentSignIn()).toBeNull();
    await signInWithToken("custom-token", "code");
    expect(recentSignIn()?.email).toBe(fake.auth.currentUser?.email?.toLowerCase());
  });

  it("a failed token sign-in clears the recent one", async () => {
    await signInWithPassword("ravi@example.com", "pw");
    vi.mocked(signInWithCustomToken).mockRejectedValueOnce(new Error("expired"));
    await expect(signInWithToken("custom-token", "code")).rejects.toThrow("expired");
    expect(recentSignIn()).toBeNull();
  });

  it("an unverified account answers unverified and sends no report", async () => {
    expect(await signInWithPassword("new@example.com", "pw")).toBe("unverified");
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("a tab that cannot store its marker is signed out again", async () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("denied");
    });
    await expect(signInWithPassword("ravi@example.com", "pw")).rejects.toThrow(
      "This browser could not save your sign-in session. Please allow session storage and sign in again.",
    );
    expect(fake.auth.currentUser).toBeNull();
  });
});

describe("verification and reset e-mails", () => {
  it("verification uses a force-refreshed token and reads already_verified", async () => {
    signInFakeUser(false);
    fetchMock.mockResolvedValueOnce(reply(200, { ok: true, already_verified: true }));
    await expect(sendVerificationEmail()).resolves.toEqual({
      status: "already_verified",
      message: "This email is already verified. Sign in again to continue.",
    });
    expect(sentHeaders().get("Authorization")).toBe("Bearer fresh");
    await expect(sendVerificationEmail()).resolves.toMatchObject({ status: "sent" });
    fake.auth.currentUser = null;
    await expect(sendVerificationEmail()).rejects.toThrow("Not signed in");
  });

  it.each([
    ["42 seconds", { ok: false, retry_after_s: 42 }, 42],
    ["no number", { ok: false, retry_after_s: "soon" }, 60],
  ])("a 429 with %s waits", async (_name, body, seconds) => {
    fetchMock.mockResolvedValueOnce(reply(429, body));
    const error = await sendPasswordResetEmail("a@b.co").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ResetWaitError);
    expect(error).toMatchObject({ retryAfterS: seconds, name: "ResetWaitError" });
  });

  it("a reset answers the sent text, sends the trimmed e-mail, no token", async () => {
    await expect(sendPasswordResetEmail("  a@b.co ")).resolves.toBe(RESET_SENT_TEXT);
    expect(sentBody()).toEqual({ email: "a@b.co" });
    expect(sentHeaders().get("Authorization")).toBeNull();
    fetchMock.mockResolvedValueOnce(
      reply(400, { ok: false, error: "Enter a valid email address." }),
    );
    await expect(sendPasswordResetEmail("x")).rejects.toThrow("Enter a valid email address.");
  });

  it("reloadVerified reloads only when needed", async () => {
    expect(await reloadVerified()).toBe(false);
    const user = signInFakeUser(false);
    user.reload.mockImplementation(async () => {
      user.emailVerified = true;
    });
    expect(await reloadVerified()).toBe(true);
    expect(await reloadVerified()).toBe(true);
    expect(user.reload).toHaveBeenCalledTimes(1);
  });

  it("the verified e-mail is handed over once", () => {
    rememberVerifiedEmail(" new@x.co ");
    expect(takeVerifiedEmail()).toBe("new@x.co");
    expect(takeVerifiedEmail()).toBe("");
  });
});

describe("isPasskeyHandoffUrl", () => {
  const h = "0123456789abcdef0123456789abcdef";
  const production = "https://dashboard.zuvo.example";
  it.each([
    [`https://dashboard.zuvo.example/passkey.html#h=${h}`, true],
    [`https://evil.example/passkey.html#h=${h}`, false],
    [`http://dashboard.zuvo.example/passkey.html#h=${h}`, false],
    [`https://dashboard.zuvo.example/passkey.htm#h=${h}`, false],
    [`https://dashboard.zuvo.example/passkey.html#h=${h.toUpperCase()}`, false],
    [`https://dashboard.zuvo.example/passkey.html#h=${h}0`, false],
    ["not a url", false],
  ])("in production %s → %s", (address, expected) =>
    expect(isPasskeyHandoffUrl(address, production)).toBe(expected),
  );

  const local = passkeyPageOrigin({ profile: "local", localOrigin: "http://127.0.0.1:47820" });
  it.each([
    [`http://localhost:47820/passkey.html#h=${h}`, true],
    [`https://localhost:47820/passkey.html#h=${h}`, false],
    [`http://127.0.0.1:47820/passkey.html#h=${h}`, false],
    [`http://localhost:47821/passkey.html#h=${h}`, false],
    [`https://dashboard.zuvo.example/passkey.html#h=${h}`, false],
  ])("in the local profile %s → %s", (address, expected) =>
    expect(isPasskeyHandoffUrl(address, local)).toBe(expected),
  );

  it("takes http only on localhost", () => {
    expect(local).toBe("http://localhost:47820");
    expect(passkeyPageOrigin({ profile: "production", localOrigin: null }, production)).toBe(
      production,
    );
    expect(isPasskeyHandoffUrl(`http://zuvo.lan/passkey.html#h=${h}`, "http://zuvo.lan")).toBe(
      false,
    );
  });
});

describe("factory administration", () => {
  beforeEach(() => {
    signInFakeUser();
    firestore.setDoc.mockClear();
  });

  it.each([
    ["claimed", { ok: true, results: [{ status: "claimed" }] }, null],
    [
      "a known refusal",
      { ok: true, results: [{ status: "refused", reason: "already_claimed" }] },
      "That gateway is already claimed by a factory.",
    ],
    ["an unknown reason", { ok: true, results: [{ status: "refused", reason: "busy" }] }, "busy"],
    ["no reason", { ok: true, results: [{ status: "refused" }] }, "Could not claim this gateway."],
  ])("claimGateway: %s", async (_name, body, failure) => {
    const changed = vi.fn();
    const off = onAccountChanged(changed);
    fetchMock.mockResolvedValueOnce(reply(200, body));
    const result = claimGateway(" zuvo-gtwy-0042 ");
    if (failure) await expect(result).rejects.toThrow(failure);
    else await result;
    expect(sentBody()).toEqual({ gateway_ids: ["ZUVO-GTWY-0042"] });
    expect(changed).toHaveBeenCalledTimes(failure ? 0 : 1);
    off();
  });

  it("renameFactory refuses an empty name and announces the change", async () => {
    await expect(renameFactory("   ")).rejects.toThrow("Factory name cannot be empty.");
    const changed = vi.fn();
    onAccountChanged(changed);
    await renameFactory(" Northfield ");
    expect(sentBody()).toEqual({ factory_name: "Northfield" });
    expect(changed).toHaveBeenCalled();
  });

  it("renames are merge writes, and a name equal to the id deletes the entry", async () => {
    await renameMachine("demo-factory", "N7", " Loom 7 ");
    await renameGateway("demo-factory", "G1", "G1");
    await expect(renameMachine("demo-factory", "N7", "")).rejects.toThrow(
      "Machine name cannot be empty.",
    );
    await expect(renameGateway("demo-factory", "G1", " ")).rejects.toThrow(
      "Gateway name cannot be empty.",
    );
    const calls = firestore.setDoc.mock.calls as unknown as [
      string,
      Record<string, unknown>,
      unknown,
    ][];
    expect(calls[0][0]).toBe("factory_configs/demo-factory");
    expect(calls[0][1]).toMatchObject({ renamed_nodes: { N7: "Loom 7" } });
    expect(calls[0][2]).toEqual({ merge: true });
    expect(calls[1][1]).toMatchObject({ renamed_gateways: { G1: "DELETE" } });
    expect(calls[1][1].updated_at).toMatch(/^\d{4}-\d\d-\d\dT/);
    expect(calls).toHaveLength(2);
  });

  it.each([
    ["another machine's shown name", "loom 2", true],
    ["a bare node id of another machine", "n3", true],
    ["its own current name", "Loom 1", false],
    ["a renamed id without a machine now", "old loom", true],
    ["another machine's rename", " LOOM 2 ", true],
    ["an empty name", "  ", false],
  ])("isDuplicateMachineRename: %s", (_name, name, expected) => {
    const renames = { N1: "Loom 1", N2: "Loom 2", N9: "Old Loom" };
    expect(isDuplicateMachineRename(name, "N1", ["N1", "N2", "N3"], renames)).toBe(expected);
  });

  it("peak speeds judge by the HTTP status alone", async () => {
    fetchMock.mockResolvedValueOnce(reply(200, { ok: false, effective_from_ms: 5 }));
    await expect(savePeakRpm("f", "N1", 30)).resolves.toMatchObject({ effective_from_ms: 5 });
    expect(sentBody()).toEqual({
      action: "set_peak_rpm",
      factory_id: "f",
      slave_uid: "N1",
      rpm: 30,
    });
    fetchMock.mockResolvedValueOnce(reply(503, ""));
    await expect(savePeakRpm("f", "N1", null)).rejects.toThrow(
      "Could not save the desired RPM (503).",
    );
    fetchMock.mockResolvedValueOnce(reply(400, { error: "Speed out of range." }));
    await expect(savePeakRpmBulk("f", { N1: 10, N2: null })).rejects.toThrow("Speed out of range.");
    fetchMock.mockResolvedValueOnce(reply(500, "{}"));
    await expect(savePeakRpmBulk("f", {})).rejects.toThrow(
      "Those speeds could not be saved (500).",
    );
  });

  it("a failing account listener is logged and the others still run", () => {
    const after = vi.fn();
    const offA = onAccountChanged(() => {
      throw new Error("boom");
    });
    const offB = onAccountChanged(after);
    notifyAccountChanged();
    expect(after).toHaveBeenCalled();
    expect(errorLogEntries().at(-1)).toMatchObject({
      where: "Account refresh",
      message: "Error: boom",
    });
    offA();
    offB();
  });
});
