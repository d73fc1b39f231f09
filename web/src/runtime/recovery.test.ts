import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const fake = vi.hoisted(() => {
  const auth = {
    currentUser: null as null | { uid: string; getIdToken: (force?: boolean) => Promise<string> },
    signOut: async () => {
      auth.currentUser = null;
    },
  };
  return { auth };
});
vi.mock("./cloud", () => ({ cloudHandles: { auth: fake.auth } }));

type Recovery = typeof import("./recovery");
let recovery: Recovery;

beforeEach(async () => {
  vi.useFakeTimers();
  vi.resetModules();
  recovery = await import("./recovery");
  fake.auth.currentUser = null;
});

afterEach(() => {
  vi.useRealTimers();
});

/** A listener whose deliveries and errors the test fires by hand. */
function fakeListener() {
  const opened: { next: (d: string) => void; fail: (e: unknown) => void; closed: boolean }[] = [];
  const subscribe = vi.fn((next: (d: string) => void, fail: (e: unknown) => void) => {
    const entry = { next, fail, closed: false };
    opened.push(entry);
    return () => {
      entry.closed = true;
    };
  });
  return { opened, subscribe, last: () => opened[opened.length - 1] };
}

function signedIn(getIdToken: (force?: boolean) => Promise<string>) {
  const user = { uid: "u1", getIdToken: vi.fn(getIdToken) };
  fake.auth.currentUser = user;
  return user;
}

const denied = Object.assign(new Error("Missing or insufficient permissions."), {
  code: "permission-denied",
});

describe("isPermissionError", () => {
  it.each([
    [{ code: "permission-denied" }, true],
    [{ code: "PERMISSION_DENIED" }, true],
    [new Error("permission_denied at /live/G1: Client doesn't have permission"), true],
    [new Error("Missing or insufficient permissions."), true],
    [{ code: "unavailable", message: "client is offline" }, false],
    ["boom", false],
  ])("%o → %s", (error, expected) => {
    expect(recovery.isPermissionError(error)).toBe(expected);
  });
});

describe("subscribeWithRecovery", () => {
  it("retries at once, then no sooner than 30 s and 60 s, then waits for a forced recovery", () => {
    const l = fakeListener();
    const onError = vi.fn();
    const handle = recovery.subscribeWithRecovery(
      l.subscribe,
      () => true,
      onError,
      () => true,
    );
    const failAndRecover = () => {
      l.last().fail(new Error("unavailable"));
      handle.recover();
    };

    failAndRecover();
    vi.advanceTimersByTime(0);
    expect(l.subscribe).toHaveBeenCalledTimes(2);

    failAndRecover();
    vi.advanceTimersByTime(29_999);
    expect(l.subscribe).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(1);
    expect(l.subscribe).toHaveBeenCalledTimes(3);

    failAndRecover();
    vi.advanceTimersByTime(59_999);
    expect(l.subscribe).toHaveBeenCalledTimes(3);
    vi.advanceTimersByTime(1);
    expect(l.subscribe).toHaveBeenCalledTimes(4);

    failAndRecover();
    vi.advanceTimersByTime(10 * 60_000);
    expect(l.subscribe).toHaveBeenCalledTimes(4);

    handle.recover(true);
    vi.advanceTimersByTime(0);
    expect(l.subscribe).toHaveBeenCalledTimes(5);
    expect(onError).toHaveBeenCalledTimes(4);
    expect(l.opened.slice(0, 4).every((o) => o.closed)).toBe(true);
  });

  it("confirmed data resets the back-off, cached data does not", () => {
    const l = fakeListener();
    const handle = recovery.subscribeWithRecovery(
      l.subscribe,
      (d) => d === "server",
      () => {},
      () => true,
    );
    l.last().fail(new Error("x"));
    handle.recover();
    vi.advanceTimersByTime(0);
    l.last().next("cache");
    l.last().fail(new Error("x"));
    handle.recover();
    vi.advanceTimersByTime(0);
    expect(l.subscribe).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(30_000);
    expect(l.subscribe).toHaveBeenCalledTimes(3);
    l.last().next("server");
    l.last().fail(new Error("x"));
    handle.recover();
    vi.advanceTimersByTime(0);
    expect(l.subscribe).toHaveBeenCalledTimes(4);
  });

  it("drops every callback once is-active turned false, even from the old listener", () => {
    const l = fakeListener();
    let active = true;
    const onData = vi.fn(() => true);
    const onError = vi.fn();
    const handle = recovery.subscribeWithRecovery(l.subscribe, onData, onError, () => active);
    l.last().next("a");
    active = false;
    l.last().next("b");
    l.last().fail(new Error("late"));
    handle.recover(true);
    vi.advanceTimersByTime(60_000);
    expect(onData).toHaveBeenCalledTimes(1);
    expect(onError).not.toHaveBeenCalled();
    expect(l.subscribe).toHaveBeenCalledTimes(1);
  });

  it("ignores callbacks of a replaced attempt and closes a listener that lost currency while opening", () => {
    const onData = vi.fn(() => true);
    let calls = 0;
    const first: { next?: (d: string) => void; closed: boolean } = { closed: false };
    const subscribe = (next: (d: string) => void, fail: (e: unknown) => void) => {
      calls += 1;
      if (calls === 1) {
        first.next = next;
        fail(new Error("synchronous failure"));
        return () => {
          first.closed = true;
        };
      }
      return () => {};
    };
    const handle = recovery.subscribeWithRecovery(
      subscribe,
      onData,
      () => {},
      () => true,
    );
    expect(first.closed).toBe(true);
    handle.recover();
    vi.advanceTimersByTime(0);
    first.next?.("stale");
    expect(onData).not.toHaveBeenCalled();
  });

  it("wraps a throw from subscribe as an error with its text", () => {
    const onError = vi.fn();
    recovery.subscribeWithRecovery(
      () => {
        throw "no such path";
      },
      () => true,
      onError,
      () => true,
    );
    expect(onError).toHaveBeenCalledWith(new Error("no such path"));
  });

  it("does not retry while offline until recovered once online", () => {
    const online = vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    const l = fakeListener();
    const handle = recovery.subscribeWithRecovery(
      l.subscribe,
      () => true,
      () => {},
      () => true,
    );
    l.last().fail(new Error("network"));
    handle.recover();
    vi.advanceTimersByTime(120_000);
    expect(l.subscribe).toHaveBeenCalledTimes(1);
    online.mockReturnValue(true);
    handle.recover();
    vi.advanceTimersByTime(0);
    expect(l.subscribe).toHaveBeenCalledTimes(2);
  });

  it("stop ends everything", () => {
    const l = fakeListener();
    const onData = vi.fn(() => true);
    const handle = recovery.subscribeWithRecovery(
      l.subscribe,
      onData,
      () => {},
      () => true,
    );
    handle.stop();
    l.opened[0].next("late");
    handle.recover(true);
    vi.advanceTimersByTime(60_000);
    expect(l.opened[0].closed).toBe(true);
    expect(onData).not.toHaveBeenCalled();
    expect(l.subscribe).toHaveBeenCalledTimes(1);
  });
});

describe("refreshTokenOnDenied", () => {
  it("two listeners denied within a minute cause one forced refresh", async () => {
    const user = signedIn(async () => "fresh");
    const a = fakeListener();
    const b = fakeListener();
    recovery.subscribeWithRecovery(
      a.subscribe,
      () => true,
      () => {},
      () => true,
    );
    recovery.subscribeWithRecovery(
      b.subscribe,
      () => true,
      () => {},
      () => true,
    );
    a.last().fail(denied);
    await vi.advanceTimersByTimeAsync(20_000);
    b.last().fail(denied);
    await vi.advanceTimersByTimeAsync(0);
    expect(user.getIdToken).toHaveBeenCalledTimes(1);
    expect(user.getIdToken).toHaveBeenCalledWith(true);
  });

  it("after a success waits an hour for the same user, and a minute after a failure", async () => {
    const user = signedIn(async () => "fresh");
    const t0 = Date.now();
    expect(await recovery.refreshTokenOnDenied(t0)).toBe(false);
    expect(await recovery.refreshTokenOnDenied(t0 + 61_000)).toBe(false);
    expect(user.getIdToken).toHaveBeenCalledTimes(1);
    expect(await recovery.refreshTokenOnDenied(t0 + 3_600_000)).toBe(false);
    expect(user.getIdToken).toHaveBeenCalledTimes(2);

    user.getIdToken.mockRejectedValue({ code: "auth/network-request-failed" });
    expect(await recovery.refreshTokenOnDenied(t0 + 7_300_000)).toBe(false);
    expect(await recovery.refreshTokenOnDenied(t0 + 7_330_000)).toBe(false);
    expect(await recovery.refreshTokenOnDenied(t0 + 7_361_000)).toBe(false);
    expect(user.getIdToken).toHaveBeenCalledTimes(4);
    expect(fake.auth.currentUser).toBe(user);
  });

  it.each([
    "auth/user-disabled",
    "auth/user-token-expired",
    "auth/user-not-found",
    "auth/invalid-user-token",
  ])("signs out exactly once on %s", async (code) => {
    signedIn(async () => Promise.reject({ code }));
    const signOut = vi.spyOn(fake.auth, "signOut");
    const l = fakeListener();
    recovery.subscribeWithRecovery(
      l.subscribe,
      () => true,
      () => {},
      () => true,
    );
    const other = fakeListener();
    recovery.subscribeWithRecovery(
      other.subscribe,
      () => true,
      () => {},
      () => true,
    );
    l.last().fail(denied);
    other.last().fail(denied);
    await vi.advanceTimersByTimeAsync(0);
    expect(signOut).toHaveBeenCalledTimes(1);
    expect(fake.auth.currentUser).toBeNull();
  });

  it("answers false with nobody signed in", async () => {
    expect(await recovery.refreshTokenOnDenied(Date.now())).toBe(false);
  });
});

describe("openWithRecovery", () => {
  it("recovers its listeners when the window returns and forgets them all once stopped", () => {
    const isActive: (() => boolean)[] = [];
    const handles = [0, 1].map(() => ({ recover: vi.fn(), stop: vi.fn() }));
    const set = recovery.openWithRecovery((active) => {
      isActive.push(active);
      return handles;
    });
    expect(isActive).toHaveLength(1);
    expect(isActive[0]()).toBe(true);
    window.dispatchEvent(new Event("focus"));
    window.dispatchEvent(new Event("online"));
    set.recover(true);
    for (const handle of handles)
      expect(handle.recover.mock.calls).toEqual([[false], [true], [true]]);

    set.stop();
    expect(isActive[0]()).toBe(false);
    for (const handle of handles) expect(handle.stop).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new Event("focus"));
    window.dispatchEvent(new Event("online"));
    for (const handle of handles) expect(handle.recover).toHaveBeenCalledTimes(3);
  });
});
