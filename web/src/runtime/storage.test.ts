import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clearErrorLog, errorLogEntries, logError, redactSecrets } from "./errorLog";
import {
  allowLastSessionSaving,
  forgetLastSession,
  LAST_SESSION_KEY,
  readLastSession,
  saveLastSession,
} from "./lastSession";
import { clearPerUserCaches, registerPerUserCache } from "./perUserCaches";
import { PROFILE_CACHE_KEY, readProfileCache, saveProfileCache } from "./profileCache";
import { isRecord } from "./records";
import { readStoredJson, writeStoredJson } from "./storage";
import {
  clearWorkerServiceCache,
  loadWorkerServiceCache,
  saveWorkerServiceCache,
  WORKER_SERVICE_CACHE_KEY,
  type WorkerServiceFigures,
} from "./workerServiceCache";

const NOW = Date.UTC(2026, 1, 5, 9, 0);

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  allowLastSessionSaving();
  clearErrorLog();
});
afterEach(() => vi.unstubAllGlobals());

function throwingStorage(): Storage {
  const fail = () => {
    throw new DOMException("refused", "SecurityError");
  };
  return {
    getItem: fail,
    setItem: fail,
    removeItem: fail,
    clear: fail,
    key: fail,
    length: 0,
  } as Storage;
}

describe("guarded storage", () => {
  it.each([
    ["absent", null, { a: 1 }],
    ["not JSON", "{oops", { a: 1 }],
    ["wrong kind", "[1,2]", { a: 1 }],
    ["null instead of an object", "null", { a: 1 }],
    ["a valid object", '{"b":2}', { b: 2 }],
  ])("reads %s", (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem("k", stored);
    expect(readStoredJson("k", { a: 1 })).toEqual(expected);
  });

  it("applies the owner's shape check", () => {
    localStorage.setItem("k", '"text"');
    const isNumber = (value: unknown): value is number => typeof value === "number";
    expect(readStoredJson("k", 7, { accept: isNumber })).toBe(7);
  });

  it("never throws when storage refuses every call", () => {
    vi.stubGlobal("localStorage", throwingStorage());
    vi.stubGlobal("sessionStorage", throwingStorage());
    expect(readStoredJson("k", ["default"])).toEqual(["default"]);
    expect(writeStoredJson("k", { a: 1 })).toBe(false);
    expect(() => clearPerUserCaches()).not.toThrow();
    expect(readProfileCache("u1")).toBeNull();
    expect(readLastSession(NOW)).toBeNull();
  });

  it("does not store a value that cannot be written as JSON", () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(writeStoredJson("k", cyclic)).toBe(false);
    expect(localStorage.getItem("k")).toBeNull();
  });
});

describe("profile cache", () => {
  const profile = {
    uid: "u1",
    email: "owner@example.test",
    displayName: "Asha",
    role: "owner",
    factoryId: "demo-factory",
    factoryName: "Northfield Knitting Mills",
    gateways: ["G1"],
    onboardingComplete: true,
  };

  it("reads back only for the same user with a factory", () => {
    saveProfileCache(profile);
    expect(readProfileCache("u1")).toEqual(profile);
    expect(readProfileCache("u2")).toBeNull();
    saveProfileCache({ ...profile, factoryId: "" });
    expect(readProfileCache("u1")).toBeNull();
  });

  it("reads missing and malformed fields as their defaults and ignores extras", () => {
    localStorage.setItem(
      PROFILE_CACHE_KEY,
      JSON.stringify({
        uid: "u1",
        factoryId: "f",
        gateways: "G1",
        onboardingComplete: "yes",
        token: "x",
        phone: 5,
      }),
    );
    expect(readProfileCache("u1")).toEqual({
      uid: "u1",
      email: "",
      displayName: null,
      role: "owner",
      factoryId: "f",
      factoryName: "",
      gateways: [],
      onboardingComplete: false,
    });
  });
});

describe("last session summary", () => {
  const summary = {
    factoryName: "Northfield",
    atMs: NOW,
    machineCount: 12,
    gatewaysOnline: 2,
    gatewaysTotal: 3,
  };

  it.each([
    ["as saved", summary, summary],
    ["dated 10 minutes ahead", { ...summary, atMs: NOW + 600_000 }, null],
    [
      "dated 4 minutes ahead",
      { ...summary, atMs: NOW + 240_000 },
      { ...summary, atMs: NOW + 240_000 },
    ],
    ["without a time", { ...summary, atMs: 0 }, null],
    [
      "with text counts",
      { ...summary, machineCount: "12", factoryName: 3 },
      { ...summary, machineCount: 0, factoryName: "" },
    ],
  ])("reads a summary %s", (_name, stored, expected) => {
    localStorage.setItem(LAST_SESSION_KEY, JSON.stringify(stored));
    expect(readLastSession(NOW)).toEqual(expected);
  });

  it("stops saving once forgotten until allowed again", () => {
    forgetLastSession();
    saveLastSession(summary);
    expect(readLastSession(NOW)).toBeNull();
    allowLastSessionSaving();
    saveLastSession(summary);
    expect(readLastSession(NOW)).toEqual(summary);
  });
});

describe("worker-service cache", () => {
  const figures = (at: number, hasRecords = true): WorkerServiceFigures => ({
    computed_at_ms: at,
    has_records: hasRecords,
  });

  it("keeps the newest 160 of 170 saved entries", () => {
    const handle = loadWorkerServiceCache("u1", "f1", NOW);
    const updates = Array.from({ length: 170 }, (_, i) => [`w${i}`, figures(NOW - 1000)] as const);
    saveWorkerServiceCache(handle, updates, NOW);
    const reloaded = loadWorkerServiceCache("u1", "f1", NOW);
    expect(reloaded.entries.size).toBe(160);
    expect(reloaded.entries.has("w9")).toBe(false);
    expect(reloaded.entries.has("w10")).toBe(true);
  });

  it("drops entries 25 hours old, without records, or of another scope", () => {
    const handle = loadWorkerServiceCache("u1", "f1", NOW);
    saveWorkerServiceCache(
      handle,
      [
        ["old", figures(NOW - 3_600_000)],
        ["empty", figures(NOW, false)],
        ["new", figures(NOW)],
      ],
      NOW,
    );
    const later = loadWorkerServiceCache("u1", "f1", NOW + 23.5 * 3_600_000);
    expect([...later.entries.keys()]).toEqual(["new"]);
    expect(loadWorkerServiceCache("u1", "f2", NOW).entries.size).toBe(0);
    expect(loadWorkerServiceCache("", "f1", NOW).scope).toBe("");
  });

  it("moves an updated key to the newest end and removes it when it has no records", () => {
    const handle = loadWorkerServiceCache("u1", "f1", NOW);
    saveWorkerServiceCache(
      handle,
      [
        ["a", figures(NOW)],
        ["b", figures(NOW)],
      ],
      NOW,
    );
    saveWorkerServiceCache(handle, [["a", figures(NOW)]], NOW);
    expect([...handle.entries.keys()]).toEqual(["b", "a"]);
    saveWorkerServiceCache(handle, [["b", figures(NOW, false)]], NOW);
    expect([...loadWorkerServiceCache("u1", "f1", NOW).entries.keys()]).toEqual(["a"]);
  });

  it("ignores a save made with a handle loaded before a clear", () => {
    const stale = loadWorkerServiceCache("u1", "f1", NOW);
    clearWorkerServiceCache();
    saveWorkerServiceCache(stale, [["a", figures(NOW)]], NOW);
    expect(localStorage.getItem(WORKER_SERVICE_CACHE_KEY)).toBeNull();
  });
});

describe("clearPerUserCaches", () => {
  it("clears every cache, registered ones too, and is idempotent", () => {
    const order: string[] = [];
    registerPerUserCache("test-cache", () => order.push("registered"));
    saveProfileCache({
      uid: "u1",
      email: "",
      displayName: null,
      role: "owner",
      factoryId: "f",
      factoryName: "",
      gateways: [],
      onboardingComplete: false,
    });
    saveLastSession({
      factoryName: "F",
      atMs: NOW,
      machineCount: 1,
      gatewaysOnline: 1,
      gatewaysTotal: 1,
    });
    const handle = loadWorkerServiceCache("u1", "f", NOW);
    saveWorkerServiceCache(handle, [["a", { computed_at_ms: NOW, has_records: true }]], NOW);
    clearPerUserCaches();
    clearPerUserCaches();
    expect(order).toEqual(["registered", "registered"]);
    expect(localStorage.length).toBe(0);
    saveWorkerServiceCache(handle, [["b", { computed_at_ms: NOW, has_records: true }]], NOW);
    expect(localStorage.getItem(WORKER_SERVICE_CACHE_KEY)).toBeNull();
  });
});

describe("error log", () => {
  it("keeps the last 40 entries and describes errors by name and message", () => {
    for (let i = 1; i <= 41; i += 1) logError("Signing in", new TypeError(`failure ${i}`), NOW + i);
    const entries = errorLogEntries();
    expect(entries).toHaveLength(40);
    expect(entries[0]).toEqual({
      atMs: NOW + 2,
      where: "Signing in",
      message: "TypeError: failure 2",
    });
    logError("Somewhere", 404);
    expect(errorLogEntries().at(-1)?.message).toBe("404");
  });

  it.each([
    [
      "an address with auth=",
      "GET https://db.test/live/g.json?auth=abc.def-123&x=1 failed",
      "GET https://db.test/live/g.json?auth=[redacted]&x=1 failed",
    ],
    [
      "an identity token",
      "token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1MSJ9.c2ln rejected",
      "token [redacted] rejected",
    ],
    ["a bearer header", "Authorization: Bearer abc.def", "Authorization: Bearer [redacted]"],
    [
      "a password field",
      '{"email":"a@b.test","password":"hunter2"}',
      '{"email":"a@b.test","password":[redacted]}',
    ],
  ])("never keeps %s", (_name, text, expected) => {
    expect(redactSecrets(text)).toBe(expected);
    logError("Place", new Error(text));
    expect(errorLogEntries().at(-1)?.message).toBe(`Error: ${expected}`);
  });

  it("stores nothing", () => {
    logError("Place", "x");
    expect(localStorage.length + sessionStorage.length).toBe(0);
    expect(isRecord(errorLogEntries()[0])).toBe(true);
  });
});
