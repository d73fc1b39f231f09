import { describe, expect, it } from "vitest";
import {
  completeOnboarding,
  loadOnboardingProgress,
  saveOnboardingProgress,
  type ProgressStore,
} from "./onboardingProgress";
import type { Fields } from "../../runtime/documents";

const T0 = Date.parse("2026-12-18T08:00:00.000Z");

function fakeStore(record: Fields | null, mirror?: unknown, uid: string | null = "u1") {
  const items = new Map<string, string>();
  if (mirror !== undefined)
    items.set("zuvo_ob_progress_u1", typeof mirror === "string" ? mirror : JSON.stringify(mirror));
  const merges: Fields[] = [];
  const store: ProgressStore = {
    uid: () => uid,
    read: async () => record,
    merge: async (_path, fields) => {
      merges.push(fields);
    },
    storage: () => ({
      getItem: (k) => items.get(k) ?? null,
      setItem: (k, v) => void items.set(k, v),
      removeItem: (k) => void items.delete(k),
    }),
    now: () => T0,
  };
  return { store, items, merges };
}

const iso = (ms: number) => new Date(ms).toISOString();

describe("loading the progress", () => {
  it.each([
    {
      name: "a newer mirror wins",
      record: { onboarding_step: 2, onboarding_updated_at: iso(T0 - 60_000) },
      mirror: { uid: "u1", step: 4, wifiDone: {}, updatedAt: T0 },
      step: 4,
    },
    {
      name: "an older mirror does not",
      record: { onboarding_step: 2, onboarding_updated_at: iso(T0) },
      mirror: { uid: "u1", step: 4, wifiDone: {}, updatedAt: T0 - 60_000 },
      step: 2,
    },
    {
      name: "a record without an update time takes the higher mirror",
      record: { onboarding_step: 2 },
      mirror: { uid: "u1", step: 3, wifiDone: {}, updatedAt: 1 },
      step: 3,
    },
    {
      name: "a claimed gateway and no step resume at the gateways",
      record: { gateway_ids: [" gws1a1 ", ""] },
      mirror: undefined,
      step: 2,
    },
    {
      name: "another user's mirror counts as none",
      record: { onboarding_step: 2 },
      mirror: { uid: "u2", step: 5, wifiDone: { G: true }, updatedAt: T0 },
      step: 2,
    },
    { name: "an unreadable mirror counts as none", record: {}, mirror: "{not json", step: 1 },
    { name: "a step past the end is clamped", record: { onboarding_step: 12 }, step: 7 },
  ])("$name", async ({ record, mirror, step }) => {
    const { store } = fakeStore(record, mirror);
    expect((await loadOnboardingProgress(store)).step).toBe(step);
  });

  it("reads the claims, names and an overlaid WiFi map", async () => {
    const { store } = fakeStore(
      {
        onboarding_step: 3,
        gateway_ids: [" gws1a1 "],
        onboarding_wifi_done: { GWS1A1: true, GWS2B2: false },
        display_name: "Asha",
        factory_name: "Sunrise Knits",
        phone: "+91 1",
      },
      { uid: "u1", step: 1, wifiDone: { GWS2B2: true }, updatedAt: T0 },
    );
    expect(await loadOnboardingProgress(store)).toEqual({
      step: 3,
      wifiDone: { GWS1A1: true, GWS2B2: true },
      claimed: ["GWS1A1"],
      displayName: "Asha",
      factoryName: "Sunrise Knits",
      phone: "+91 1",
    });
  });

  it("answers the first step with nobody signed in", async () => {
    const { store } = fakeStore({ onboarding_step: 4 }, undefined, null);
    expect((await loadOnboardingProgress(store)).step).toBe(1);
  });
});

describe("saving the progress", () => {
  it("writes the mirror and merges the record, keeping the mirror's map when none is given", async () => {
    const { store, items, merges } = fakeStore(
      {},
      {
        uid: "u1",
        step: 2,
        wifiDone: { G1: true },
        updatedAt: 1,
      },
    );
    await saveOnboardingProgress(3.2, undefined, store);
    expect(JSON.parse(items.get("zuvo_ob_progress_u1") ?? "")).toEqual({
      uid: "u1",
      step: 3,
      wifiDone: { G1: true },
      updatedAt: T0,
    });
    expect(merges).toEqual([
      { onboarding_complete: false, onboarding_step: 3, onboarding_updated_at: iso(T0) },
    ]);
    await saveOnboardingProgress(Number.NaN, { G2: true }, store);
    expect(merges[1]).toMatchObject({ onboarding_step: 1, onboarding_wifi_done: { G2: true } });
  });

  it("never fails the wizard when the writes fail", async () => {
    const { store } = fakeStore({});
    store.merge = async () => {
      throw new Error("offline");
    };
    store.storage = () => {
      throw new Error("no storage");
    };
    await expect(saveOnboardingProgress(2, {}, store)).resolves.toBeUndefined();
  });

  it("finishing removes the mirror, and a failed write fails it", async () => {
    const { store, items, merges } = fakeStore({}, { uid: "u1", step: 4, updatedAt: 1 });
    await completeOnboarding(store);
    expect(items.size).toBe(0);
    expect(merges).toEqual([
      { onboarding_complete: true, onboarding_step: 7, onboarding_completed_at: iso(T0) },
    ]);
    store.merge = async () => {
      throw new Error("Missing or insufficient permissions.");
    };
    await expect(completeOnboarding(store)).rejects.toThrow("insufficient");
  });
});
