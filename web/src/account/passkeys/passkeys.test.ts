import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell } from "../../testing/fakeShell";
import { AccountApiError } from "../accountApi";
import { decodeBase64url, encodeBase64url } from "./base64url";
import { decodeCreationOptions, decodeRequestOptions, encodeCredential } from "./webAuthnCodec";
import { passkeysUsableHere, runPasskeyPrompt } from "./passkeyPrompt";
import {
  authenticatorWords,
  LOST_GESTURE_MS,
  lostGesture,
  passkeyAddErrorText,
  passkeyErrorStatus,
} from "./passkeyStatus";
import { clearRecentSignIn, markRecentSignIn, recentSignIn } from "./recentSignIn";
import {
  offerSnoozed,
  PASSKEY_OFFER_NOT_NOW_KEY,
  PASSKEY_OFFER_SNOOZE_MS,
  PASSKEY_OFFER_WINDOW_MS,
  passkeyOfferRoute,
  recentSignInApplies,
  snoozeOffer,
} from "./passkeyOfferRules";
import { OPTIONS_REUSE_MS, PasskeyOptionsCache, PREFETCH_PAUSE_MS } from "./passkeyOptionsCache";

const named = (name: string, message = "") => Object.assign(new Error(message), { name });
const text = (value: string) => new TextEncoder().encode(value);

describe("base64url", () => {
  it.each([
    ["", ""],
    ["f", "Zg"],
    ["fo", "Zm8"],
    ["foo", "Zm9v"],
    ["\u00fb\u00ff", "w7vDvw"],
  ])("%j encodes to %s without padding and back", (plain, encoded) => {
    expect(encodeBase64url(text(plain))).toBe(encoded);
    expect(new TextDecoder().decode(decodeBase64url(encoded))).toBe(plain);
  });

  it("uses the URL-safe alphabet both ways and accepts padding", () => {
    const bytes = new Uint8Array([0xfb, 0xff, 0xbf]);
    expect(encodeBase64url(bytes)).toBe("-_-_");
    expect([...decodeBase64url("-_-_")]).toEqual([0xfb, 0xff, 0xbf]);
    expect([...decodeBase64url("Zg==")]).toEqual([0x66]);
  });

  it("encodes only the viewed part of a buffer", () => {
    const whole = new Uint8Array([1, 2, 3, 4]);
    expect(encodeBase64url(whole.subarray(1, 3))).toBe(encodeBase64url(new Uint8Array([2, 3])));
  });

  it.each(["Zm9v+", "Zm9/", "a", "Zm=9", "Zm 9v"])("refuses %j", (bad) => {
    expect(() => decodeBase64url(bad)).toThrow();
  });
});

describe("WebAuthn options and credentials", () => {
  it("decodes request options with their binary members", () => {
    const decoded = decodeRequestOptions({
      challenge: "AQID",
      rpId: "localhost",
      timeout: 60000,
      userVerification: "required",
      allowCredentials: [{ type: "public-key", id: "BAU", transports: ["usb", 7] }],
    });
    expect([...new Uint8Array(decoded.challenge as ArrayBuffer)]).toEqual([1, 2, 3]);
    expect(decoded.rpId).toBe("localhost");
    expect(decoded.timeout).toBe(60000);
    expect(decoded.allowCredentials?.[0].transports).toEqual(["usb"]);
    expect([...new Uint8Array(decoded.allowCredentials?.[0].id as ArrayBuffer)]).toEqual([4, 5]);
  });

  it("decodes creation options", () => {
    const decoded = decodeCreationOptions({
      challenge: "AQID",
      rp: { id: "localhost", name: "Zuvo" },
      user: { id: "CQ", name: "a@b.c", displayName: "A" },
      pubKeyCredParams: [{ type: "public-key", alg: -7 }],
      excludeCredentials: [{ type: "public-key", id: "Cg" }],
      authenticatorSelection: { residentKey: "required", userVerification: "required" },
      attestation: "none",
    });
    expect(decoded.rp).toEqual({ id: "localhost", name: "Zuvo" });
    expect([...new Uint8Array(decoded.user.id as ArrayBuffer)]).toEqual([9]);
    expect(decoded.pubKeyCredParams).toEqual([{ type: "public-key", alg: -7 }]);
    expect(decoded.excludeCredentials).toHaveLength(1);
    expect(decoded.attestation).toBe("none");
  });

  it.each([
    ["no object", null],
    ["a list", []],
    ["no challenge", { rpId: "localhost" }],
    ["a challenge outside the alphabet", { challenge: "a+b" }],
    ["a timeout that is text", { challenge: "AQID", timeout: "60000" }],
    ["credentials that are no list", { challenge: "AQID", allowCredentials: {} }],
    ["a credential without id", { challenge: "AQID", allowCredentials: [{}] }],
  ])("request options with %s read as a data error", (_, options) => {
    expect(() => decodeRequestOptions(options)).toThrow(
      expect.objectContaining({ name: "DataError" }),
    );
  });

  it.each([
    ["no user", { challenge: "AQID", rp: {}, pubKeyCredParams: [] }],
    ["no algorithms", { challenge: "AQID", rp: {}, user: { id: "AQ" } }],
    [
      "an algorithm without alg",
      { challenge: "AQID", rp: {}, user: { id: "AQ" }, pubKeyCredParams: [{}] },
    ],
  ])("creation options with %s read as a data error", (_, options) => {
    expect(() => decodeCreationOptions(options)).toThrow(
      expect.objectContaining({ name: "DataError" }),
    );
  });

  const assertion = (userHandle: ArrayBuffer | null) =>
    ({
      id: "AQ",
      rawId: new Uint8Array([1]).buffer,
      type: "public-key",
      authenticatorAttachment: null,
      getClientExtensionResults: () => ({}),
      response: {
        clientDataJSON: text("{}").buffer,
        authenticatorData: new Uint8Array([2]).buffer,
        signature: new Uint8Array([3]).buffer,
        userHandle,
      },
    }) as unknown as PublicKeyCredential;

  it("encodes an assertion, its user handle only when present", () => {
    expect(encodeCredential(assertion(new Uint8Array([4]).buffer))).toEqual({
      id: "AQ",
      rawId: "AQ",
      type: "public-key",
      clientExtensionResults: {},
      response: {
        clientDataJSON: "e30",
        authenticatorData: "Ag",
        signature: "Aw",
        userHandle: "BA",
      },
    });
    expect(encodeCredential(assertion(null)).response).not.toHaveProperty("userHandle");
  });

  it("encodes an attestation with its transports and attachment", () => {
    const credential = {
      id: "AQ",
      rawId: new Uint8Array([1]).buffer,
      type: "public-key",
      authenticatorAttachment: "platform",
      getClientExtensionResults: () => ({ credProps: { rk: true } }),
      response: {
        clientDataJSON: text("{}").buffer,
        attestationObject: new Uint8Array([5]).buffer,
        getTransports: () => ["internal"],
      },
    } as unknown as PublicKeyCredential;
    expect(encodeCredential(credential)).toEqual({
      id: "AQ",
      rawId: "AQ",
      type: "public-key",
      authenticatorAttachment: "platform",
      clientExtensionResults: { credProps: { rk: true } },
      response: { clientDataJSON: "e30", attestationObject: "BQ", transports: ["internal"] },
    });
  });
});

describe("passkeysUsableHere", () => {
  const secureContext = (value: boolean) =>
    Object.defineProperty(window, "isSecureContext", { value, configurable: true });
  beforeEach(() => {
    secureContext(true);
    vi.stubGlobal("PublicKeyCredential", function PublicKeyCredential() {});
    Object.defineProperty(navigator, "credentials", { value: {}, configurable: true });
  });
  afterEach(() => {
    removeFakeShell();
    vi.unstubAllGlobals();
  });

  it.each([
    [undefined, true],
    ["localhost", true],
    ["host", false],
    ["otherhost", false],
  ])("on localhost, for the party %s: %s", (rpId, expected) => {
    expect(window.location.hostname).toBe("localhost");
    expect(passkeysUsableHere(rpId)).toBe(expected);
  });

  it("is false in the desktop shell, outside a secure context and without WebAuthn", () => {
    installFakeShell();
    expect(passkeysUsableHere()).toBe(false);
    removeFakeShell();
    secureContext(false);
    expect(passkeysUsableHere()).toBe(false);
    secureContext(true);
    vi.stubGlobal("PublicKeyCredential", undefined);
    expect(passkeysUsableHere()).toBe(false);
  });
});

describe("runPasskeyPrompt", () => {
  const options = { challenge: "AQID", rpId: "localhost", timeout: 60_000 };
  let clock = 0;
  const now = () => clock;

  function platformFails(error: Error, afterMs: number) {
    Object.defineProperty(navigator, "credentials", {
      configurable: true,
      value: {
        get: vi.fn(async () => {
          clock += afterMs;
          throw error;
        }),
      },
    });
  }

  it.each([
    ["NotAllowedError", 58_000, "TimeoutError"],
    ["AbortError", 59_000, "TimeoutError"],
    ["NotAllowedError", 57_999, "NotAllowedError"],
    ["InvalidStateError", 60_000, "InvalidStateError"],
  ])("%s after %i ms of a 60-s prompt is reported as %s", async (name, afterMs, reported) => {
    platformFails(named(name), afterMs);
    await expect(runPasskeyPrompt("get", options, now)).rejects.toMatchObject({ name: reported });
  });

  it("never reads a refusal as a timeout when the options carry none", async () => {
    platformFails(named("NotAllowedError"), 600_000);
    await expect(runPasskeyPrompt("get", { challenge: "AQID" }, now)).rejects.toMatchObject({
      name: "NotAllowedError",
    });
  });

  it("reads an empty answer as no passkey, and never asks with malformed options", async () => {
    const get = vi.fn(async () => null);
    Object.defineProperty(navigator, "credentials", { configurable: true, value: { get } });
    await expect(runPasskeyPrompt("get", options, now)).rejects.toMatchObject({
      name: "NotAllowedError",
      message: "No passkey",
    });
    get.mockClear();
    await expect(runPasskeyPrompt("get", { challenge: 5 }, now)).rejects.toMatchObject({
      name: "DataError",
    });
    expect(get).not.toHaveBeenCalled();
  });
});

describe("passkeyErrorStatus", () => {
  const host = "localhost:47820";
  it.each([
    [
      "InvalidStateError",
      ["info", "This passkey is already on your account. You can sign in with it."],
      ["warn", "Your browser couldn't use a passkey just now. Try again, or sign in another way."],
    ],
    [
      "TimeoutError",
      ["warn", "The passkey prompt timed out. Press Try again when you're ready."],
      ["warn", "The passkey prompt timed out. Press Use a passkey when you're ready."],
    ],
    [
      "NotAllowedError",
      ["info", "No passkey was added. Press Try again when you're ready."],
      [
        "info",
        "No passkey was used. Haven't made one yet? Sign in with your password or an emailed code, then add one.",
      ],
    ],
    [
      "AbortError",
      ["info", "No passkey was added. Press Try again when you're ready."],
      [
        "info",
        "No passkey was used. Haven't made one yet? Sign in with your password or an emailed code, then add one.",
      ],
    ],
    [
      "SecurityError",
      ["warn", `Passkeys can't be used on this web address. Open ${host} and try again.`],
      ["warn", `Passkeys can't be used on this web address. Open ${host} and try again.`],
    ],
    [
      "DataError",
      ["warn", "Your browser couldn't use a passkey just now. Try again, or sign in another way."],
      ["warn", "Your browser couldn't use a passkey just now. Try again, or sign in another way."],
    ],
  ])("%s", (name, [addTone, addText], [signTone, signText]) => {
    expect(passkeyErrorStatus(named(name), true)).toEqual({ tone: addTone, text: addText });
    expect(passkeyErrorStatus(named(name), false)).toEqual({ tone: signTone, text: signText });
  });

  it("reads a thrown non-error as the last row", () => {
    expect(passkeyErrorStatus("boom", false).text).toMatch(/^Your browser couldn't/);
  });

  it.each([
    [named("NotAllowedError"), true, LOST_GESTURE_MS - 1, true],
    [named("NotAllowedError"), true, LOST_GESTURE_MS, false],
    [named("NotAllowedError"), false, 10, false],
    [named("AbortError"), true, 10, false],
  ])("lost gesture: %s, fetched %s, after %i ms → %s", (error, fetched, elapsed, expected) => {
    expect(lostGesture(error, fetched, elapsed)).toBe(expected);
  });

  it.each([
    [
      new AccountApiError("Confirm it's you.", "proof_needed", 403, {}),
      "You signed in a while ago, so add it in Account security instead: it asks for your password first.",
    ],
    [new AccountApiError("Too many passkeys.", "limit", 400, {}), "Too many passkeys."],
    [
      new Error(""),
      "The passkey could not be added. Try again, or add one later in Account security.",
    ],
    [undefined, "The passkey could not be added. Try again, or add one later in Account security."],
  ])("passkeyAddErrorText(%s)", (error, expected) => {
    expect(passkeyAddErrorText(error)).toBe(expected);
  });
});

describe("authenticatorWords", () => {
  it.each([
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", 5, "Face ID or Touch ID"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5)", 5, "Face ID or Touch ID"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5)", 0, "Touch ID or your Mac's password"],
    ["Mozilla/5.0 (Linux; Android 14; Pixel 8)", 5, "your fingerprint or screen lock"],
    [
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64)",
      0,
      "Windows Hello: your face, fingerprint or PIN",
    ],
    ["Mozilla/5.0 (X11; Linux x86_64)", 0, "your face, fingerprint or PIN"],
  ])("%s with %i touch points", (agent, touch, expected) => {
    expect(authenticatorWords(agent, touch)).toBe(expected);
  });
});

describe("the passkey offer", () => {
  const methods = {
    passwordless: true,
    passkeys: [],
    passkey_limit: 10,
    add_needs_proof: false,
    rp_id: "localhost",
  };
  const browser = { desktop: false, usableFor: (rpId: string) => rpId === "localhost" };

  it.each([
    ["an account that is not passwordless", { passwordless: false }, browser, null],
    ["an account with a passkey", { passkeys: [{ id: "a" }] }, browser, null],
    ["a limit of 0", { passkey_limit: 0 }, browser, null],
    ["no limit", { passkey_limit: undefined }, browser, null],
    ["an add that needs proof", { add_needs_proof: true }, browser, null],
    ["another relying party", { rp_id: "elsewhere.example" }, browser, null],
    ["this relying party", {}, browser, "here"],
    ["the desktop shell", { rp_id: "elsewhere.example" }, { ...browser, desktop: true }, "browser"],
  ])("%s → %s", (_, change, place, expected) => {
    expect(passkeyOfferRoute({ ...methods, ...change }, place)).toBe(expected);
  });

  const user = { email: "Ravi@Factory.in", staffVisit: false };
  const at = 1_000_000;

  it.each([
    [
      "a staff visit",
      { email: "ravi@factory.in", atMs: at },
      { ...user, staffVisit: true },
      at + 1,
    ],
    ["no password sign-in (a passkey one cleared it)", null, user, at + 1],
    ["another user's sign-in", { email: "meera@factory.in", atMs: at }, user, at + 1],
    [
      "more than 8 minutes after the sign-in",
      { email: "ravi@factory.in", atMs: at },
      user,
      at + PASSKEY_OFFER_WINDOW_MS,
    ],
  ])("never applies for %s", (_, mark, who, nowMs) => {
    expect(recentSignInApplies(mark, who, nowMs)).toBe(false);
  });

  it("applies to the user's own sign-in, without case, within 8 minutes", () => {
    markRecentSignIn(" Ravi@FACTORY.in ", at);
    expect(recentSignInApplies(recentSignIn(), user, at + PASSKEY_OFFER_WINDOW_MS - 1)).toBe(true);
    clearRecentSignIn();
    expect(recentSignIn()).toBeNull();
  });

  it("is snoozed for 720 hours after Not now, for that user only", () => {
    localStorage.clear();
    snoozeOffer("u1", at);
    expect(localStorage.getItem(`${PASSKEY_OFFER_NOT_NOW_KEY}u1`)).toBe(String(at));
    expect(offerSnoozed("u1", at + PASSKEY_OFFER_SNOOZE_MS - 1)).toBe(true);
    expect(offerSnoozed("u1", at + PASSKEY_OFFER_SNOOZE_MS)).toBe(false);
    expect(offerSnoozed("u2", at + 1)).toBe(false);
    localStorage.setItem(`${PASSKEY_OFFER_NOT_NOW_KEY}u2`, "junk");
    expect(offerSnoozed("u2", at + 1)).toBe(false);
  });
});

describe("PasskeyOptionsCache", () => {
  beforeEach(() => vi.useFakeTimers({ now: 1_000_000 }));
  afterEach(() => vi.useRealTimers());

  function cacheWith(answers: Array<() => Promise<{ challengeId: string; options: unknown }>>) {
    const fetchOptions = vi.fn(() => answers.shift()!());
    return { cache: new PasskeyOptionsCache(fetchOptions), fetchOptions };
  }
  const ok = (id: string) => () => Promise.resolve({ challengeId: id, options: {} });

  it("reuses options for 150 s and fetches again after", async () => {
    const { cache, fetchOptions } = cacheWith([ok("a"), ok("b")]);
    expect(cache.fresh()).toBe(false);
    expect((await cache.get()).challengeId).toBe("a");
    vi.advanceTimersByTime(OPTIONS_REUSE_MS - 1);
    expect(cache.fresh()).toBe(true);
    expect((await cache.get()).challengeId).toBe("a");
    vi.advanceTimersByTime(1);
    expect(cache.fresh()).toBe(false);
    expect((await cache.get()).challengeId).toBe("b");
    expect(fetchOptions).toHaveBeenCalledTimes(2);
  });

  it("runs one fetch at a time, shared by a prefetch and a press", async () => {
    let release!: (value: { challengeId: string; options: unknown }) => void;
    const { cache, fetchOptions } = cacheWith([() => new Promise((r) => (release = r))]);
    cache.prefetch(false);
    cache.prefetch(false);
    const pressed = cache.get();
    release({ challengeId: "a", options: {} });
    expect((await pressed).challengeId).toBe("a");
    expect(fetchOptions).toHaveBeenCalledTimes(1);
  });

  it("drops used options", async () => {
    const { cache, fetchOptions } = cacheWith([ok("a"), ok("b")]);
    await cache.get();
    cache.drop();
    expect((await cache.get()).challengeId).toBe("b");
    expect(fetchOptions).toHaveBeenCalledTimes(2);
  });

  it("skips prefetches while hidden and for 30 s after a failed one, but not a press", async () => {
    const { cache, fetchOptions } = cacheWith([
      () => Promise.reject(new Error("down")),
      ok("a"),
      ok("b"),
    ]);
    cache.prefetch(true);
    expect(fetchOptions).not.toHaveBeenCalled();
    cache.prefetch(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchOptions).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(PREFETCH_PAUSE_MS - 1);
    cache.prefetch(false);
    expect(fetchOptions).toHaveBeenCalledTimes(1);
    expect((await cache.get()).challengeId).toBe("a");
    cache.drop();
    vi.advanceTimersByTime(1);
    cache.prefetch(false);
    expect(fetchOptions).toHaveBeenCalledTimes(3);
  });
});
