import { afterEach, describe, expect, it } from "vitest";
import { browserSessionPersistence } from "firebase/auth";
import {
  clearBrowserSession,
  guardBrowserSession,
  SESSION_CACHE_KEY,
  SESSION_ORIGIN_KEY,
  TAB_MARKER_KEY,
  type SessionAuth,
} from "./browserSession";

function fakeAuth(signedIn: boolean) {
  const calls: string[] = [];
  let ready = false;
  const auth = {
    currentUser: signedIn ? ({ uid: "u1" } as SessionAuth["currentUser"]) : null,
    authStateReady: async () => {
      ready = true;
      calls.push("ready");
    },
    signOut: async () => {
      calls.push(ready ? "signOut" : "signOut-before-ready");
      auth.currentUser = null;
    },
    setPersistence: async (p: unknown) =>
      void calls.push(p === browserSessionPersistence ? "session" : "other"),
  };
  return { auth: auth as unknown as SessionAuth, calls };
}

describe("the browser tab's sign-in", () => {
  afterEach(() => {
    sessionStorage.clear();
    localStorage.clear();
  });

  it.each([
    ["a sign-in this tab made is kept", true, "1", ["ready", "session"], true],
    [
      "a sign-in from another tab or an earlier visit is undone",
      true,
      null,
      ["ready", "signOut", "session"],
      false,
    ],
    ["nobody signed in: nothing to undo", false, null, ["ready", "session"], false],
  ])("%s", async (_, signedIn, marker, calls, stillSignedIn) => {
    if (marker) sessionStorage.setItem(TAB_MARKER_KEY, marker);
    sessionStorage.setItem(SESSION_CACHE_KEY, "x");
    localStorage.setItem(SESSION_CACHE_KEY, "x");
    const fake = fakeAuth(signedIn);
    const root = document.createElement("html");
    await guardBrowserSession(fake.auth, root);
    expect(fake.calls).toEqual(calls);
    expect(fake.auth.currentUser !== null).toBe(stillSignedIn);
    // Whoever is signed out leaves nothing of the tab's session behind.
    const left = stillSignedIn ? "x" : null;
    expect(sessionStorage.getItem(SESSION_CACHE_KEY)).toBe(left);
    expect(localStorage.getItem(SESSION_CACHE_KEY)).toBe(left);
    expect(root.getAttribute("data-zuvo-session")).toBe("direct");
  });

  it("marks a phone hand-off session on the document", async () => {
    sessionStorage.setItem(TAB_MARKER_KEY, "1");
    sessionStorage.setItem(SESSION_ORIGIN_KEY, "mobile");
    const root = document.createElement("html");
    await guardBrowserSession(fakeAuth(true).auth, root);
    expect(root.getAttribute("data-zuvo-session")).toBe("mobile");
  });

  it("clearing forgets the tab marker and the session cache in both storages", () => {
    sessionStorage.setItem(TAB_MARKER_KEY, "1");
    sessionStorage.setItem(SESSION_CACHE_KEY, "x");
    localStorage.setItem(SESSION_CACHE_KEY, "x");
    clearBrowserSession();
    expect([sessionStorage.length, localStorage.length]).toEqual([0, 0]);
  });
});
