// How far the owner got in the set-up: in the user's record and, so that a slow or offline
// start still resumes, in a mirror on this computer.
import { cloudHandles } from "../../runtime/cloud";
import {
  mergeDocument,
  readDocument,
  type DocumentReader,
  type MergeWrite,
} from "../../runtime/documents";

export const ONBOARDING_STEP_COUNT = 7;
const MIRROR_PREFIX = "zuvo_ob_progress_";

export type WifiDone = Record<string, boolean>;

export interface OnboardingProgress {
  step: number;
  wifiDone: WifiDone;
  claimed: string[];
  displayName: string;
  factoryName: string;
  phone: string;
}

export interface ProgressStore {
  uid: () => string | null;
  read: DocumentReader;
  merge: MergeWrite;
  storage: () => Pick<Storage, "getItem" | "setItem" | "removeItem"> | null;
  now: () => number;
}

const browserStorage = () => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
};

export const cloudProgressStore: ProgressStore = {
  uid: () => cloudHandles.auth.currentUser?.uid ?? null,
  read: readDocument,
  merge: mergeDocument,
  storage: browserStorage,
  now: () => Date.now(),
};

interface Mirror {
  step: number;
  wifiDone: WifiDone;
  updatedAt: number;
}

const clampStep = (step: unknown): number =>
  typeof step === "number" && Number.isFinite(step)
    ? Math.min(ONBOARDING_STEP_COUNT, Math.max(1, Math.round(step)))
    : 1;

const readWifiDone = (value: unknown): WifiDone => {
  const out: WifiDone = {};
  if (typeof value === "object" && value !== null && !Array.isArray(value))
    for (const [id, done] of Object.entries(value)) if (done === true) out[id] = true;
  return out;
};

const text = (value: unknown) => (typeof value === "string" ? value : "");

const mirrorKey = (uid: string) => MIRROR_PREFIX + uid;

function readMirror(store: ProgressStore, uid: string): Mirror | null {
  try {
    const raw = store.storage()?.getItem(mirrorKey(uid));
    if (!raw) return null;
    const parsed: unknown = JSON.parse(raw);
    if (typeof parsed !== "object" || parsed === null) return null;
    const m = parsed as Record<string, unknown>;
    if (m.uid !== uid) return null;
    return {
      step: typeof m.step === "number" && Number.isFinite(m.step) ? m.step : 0,
      wifiDone: readWifiDone(m.wifiDone),
      updatedAt: typeof m.updatedAt === "number" ? m.updatedAt : 0,
    };
  } catch {
    return null;
  }
}

const isoTime = (value: unknown): number | null => {
  if (typeof value !== "string") return null;
  const ms = Date.parse(value);
  return Number.isFinite(ms) ? ms : null;
};

export async function loadOnboardingProgress(
  store: ProgressStore = cloudProgressStore,
): Promise<OnboardingProgress> {
  const uid = store.uid();
  if (!uid)
    return { step: 1, wifiDone: {}, claimed: [], displayName: "", factoryName: "", phone: "" };
  const record = (await store.read(`users/${uid}`)) ?? {};
  const mirror = readMirror(store, uid);
  let step = typeof record.onboarding_step === "number" ? record.onboarding_step : 0;
  const recordTime = isoTime(record.onboarding_updated_at);
  if (mirror && mirror.step > step && (recordTime === null || mirror.updatedAt >= recordTime))
    step = mirror.step;
  step = clampStep(step);
  const claimed = (Array.isArray(record.gateway_ids) ? record.gateway_ids : [])
    .filter((id): id is string => typeof id === "string")
    .map((id) => id.trim().toUpperCase())
    .filter((id) => id !== "");
  if (claimed.length > 0 && step < 2) step = 2;
  return {
    step,
    wifiDone: { ...readWifiDone(record.onboarding_wifi_done), ...(mirror?.wifiDone ?? {}) },
    claimed,
    displayName: text(record.display_name),
    factoryName: text(record.factory_name),
    phone: text(record.phone),
  };
}

export async function saveOnboardingProgress(
  step: number,
  wifiDone?: WifiDone,
  store: ProgressStore = cloudProgressStore,
): Promise<void> {
  const clamped = clampStep(step);
  const uid = store.uid();
  if (!uid) return;
  const now = store.now();
  try {
    const map = wifiDone ?? readMirror(store, uid)?.wifiDone ?? {};
    store
      .storage()
      ?.setItem(
        mirrorKey(uid),
        JSON.stringify({ uid, step: clamped, wifiDone: map, updatedAt: now }),
      );
  } catch {
    // The record still carries the step.
  }
  try {
    await store.merge(`users/${uid}`, {
      onboarding_complete: false,
      onboarding_step: clamped,
      ...(wifiDone ? { onboarding_wifi_done: wifiDone } : {}),
      onboarding_updated_at: new Date(now).toISOString(),
    });
  } catch {
    // Progress is a convenience: the wizard goes on without it.
  }
}

export async function completeOnboarding(store: ProgressStore = cloudProgressStore): Promise<void> {
  const uid = store.uid();
  if (!uid) return;
  try {
    store.storage()?.removeItem(mirrorKey(uid));
  } catch {
    // A stale mirror only ever resumes a later step.
  }
  const now = new Date(store.now()).toISOString();
  await store.merge(`users/${uid}`, {
    onboarding_complete: true,
    onboarding_step: ONBOARDING_STEP_COUNT,
    onboarding_completed_at: now,
  });
}
