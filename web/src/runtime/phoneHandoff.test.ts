import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const edge = vi.hoisted(() => ({
  signIn: vi.fn(async (_auth: unknown, _token: string) => ({})),
  signOut: vi.fn(async () => {}),
}));
vi.mock("firebase/auth", async (importOriginal) => ({
  ...(await importOriginal<typeof import("firebase/auth")>()),
  signInWithCustomToken: edge.signIn,
  signOut: edge.signOut,
}));
vi.mock("./cloud", () => ({ cloudHandles: { auth: {} } }));

import { HANDOFF_FAILED_TEXT, HANDOFF_TIMEOUT_MS, redeemPhoneHandoff } from "./phoneHandoff";

const fetchMock = vi.fn<typeof fetch>();
const answer = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
const TOKEN_REPLY = { ok: true, token: "custom-token" };
const host = window as unknown as Record<string, unknown>;

beforeEach(() => {
  vi.stubGlobal("fetch", fetchMock);
  window.history.replaceState(null, "", "/app?x=1#zuvo_handoff=h1");
  sessionStorage.clear();
  document.documentElement.removeAttribute("data-zuvo-session");
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
  fetchMock.mockReset();
  edge.signIn.mockClear();
  edge.signOut.mockClear();
  delete host.__zuvoHandoffRedeem;
});

const posts = () => fetchMock.mock.calls.map(([, init]) => JSON.parse(String(init?.body)));
const addressLeft = () => `${location.pathname}${location.search}${location.hash}`;

describe("redeemPhoneHandoff", () => {
  it("signs the tab in as a phone session and drops the id from the address", async () => {
    fetchMock.mockResolvedValue(answer(200, TOKEN_REPLY));
    await redeemPhoneHandoff();
    expect(posts()).toEqual([{ handoffId: "h1" }]);
    expect(edge.signIn).toHaveBeenCalledWith({}, "custom-token");
    expect(sessionStorage.getItem("zuvo_auth_tab")).toBe("1");
    expect(sessionStorage.getItem("zuvo_session_origin")).toBe("mobile");
    expect(document.documentElement.getAttribute("data-zuvo-session")).toBe("mobile");
    expect(addressLeft()).toBe("/app?x=1");
  });

  it.each([
    ["for another id", () => ({ id: "other", sent: Promise.resolve(answer(200, TOKEN_REPLY)) })],
    ["that answered 400", () => ({ id: "h1", sent: Promise.resolve(answer(400, { ok: false })) })],
  ])("sends one fresh POST after a pre-started redemption %s", async (_name, prestarted) => {
    host.__zuvoHandoffRedeem = prestarted();
    fetchMock.mockResolvedValue(answer(200, TOKEN_REPLY));
    await redeemPhoneHandoff();
    expect(posts()).toEqual([{ handoffId: "h1" }]);
    expect(edge.signIn).toHaveBeenCalledTimes(1);
    expect("__zuvoHandoffRedeem" in host).toBe(false);
  });

  it("uses a pre-started redemption for this id without a POST", async () => {
    host.__zuvoHandoffRedeem = { id: "h1", sent: Promise.resolve(answer(200, TOKEN_REPLY)) };
    await redeemPhoneHandoff();
    expect(fetchMock).not.toHaveBeenCalled();
    expect(edge.signIn).toHaveBeenCalledWith({}, "custom-token");
  });

  it.each([
    ["refused", () => Promise.resolve(answer(410, { ok: false, error: "gone" }))],
    ["answered without a token", () => Promise.resolve(answer(200, { ok: true }))],
    ["malformed", () => Promise.resolve(new Response("<html>", { status: 200 }))],
    ["unreachable", () => Promise.reject(new TypeError("Failed to fetch"))],
  ])("fails the boot with its sentence when %s, signed out, the mark kept", async (_n, reply) => {
    fetchMock.mockImplementation(reply);
    await expect(redeemPhoneHandoff()).rejects.toThrow(HANDOFF_FAILED_TEXT);
    expect(edge.signIn).not.toHaveBeenCalled();
    expect(edge.signOut).toHaveBeenCalled();
    expect(sessionStorage.getItem("zuvo_auth_tab")).toBeNull();
    expect(sessionStorage.getItem("zuvo_session_origin")).toBe("mobile");
    expect(addressLeft()).toBe("/app?x=1");
  });

  it("gives up on a pre-started redemption that has not answered in 10 s", async () => {
    vi.useFakeTimers();
    host.__zuvoHandoffRedeem = { id: "h1", sent: new Promise(() => {}) };
    const redeemed = redeemPhoneHandoff();
    const failed = expect(redeemed).rejects.toThrow(HANDOFF_FAILED_TEXT);
    await vi.advanceTimersByTimeAsync(HANDOFF_TIMEOUT_MS - 1);
    expect(addressLeft()).toBe("/app?x=1#zuvo_handoff=h1");
    await vi.advanceTimersByTimeAsync(1);
    await failed;
    expect(fetchMock).not.toHaveBeenCalled();
    expect(addressLeft()).toBe("/app?x=1");
  });

  it("aborts a POST still open after 10 s", async () => {
    vi.useFakeTimers();
    fetchMock.mockImplementation(
      (_url, init) =>
        new Promise((_resolve, reject) =>
          init?.signal?.addEventListener("abort", () => reject(new DOMException("", "AbortError"))),
        ),
    );
    const failed = expect(redeemPhoneHandoff()).rejects.toThrow(HANDOFF_FAILED_TEXT);
    await vi.advanceTimersByTimeAsync(HANDOFF_TIMEOUT_MS);
    await failed;
  });

  it("does nothing without an id in the fragment", async () => {
    window.history.replaceState(null, "", "/app#alerts");
    await redeemPhoneHandoff();
    expect(fetchMock).not.toHaveBeenCalled();
    expect(addressLeft()).toBe("/app#alerts");
    expect(document.documentElement.hasAttribute("data-zuvo-session")).toBe(false);
  });
});
