// The signed-in user's profile kept on this computer so the workspace can open
// before the cloud answers. Only the listed fields are read back.
import { isRecord } from "./records";
import { readStoredJson, removeStored, writeStoredJson } from "./storage";

export const PROFILE_CACHE_KEY = "zuvo.profile.v1";

export interface CachedProfile {
  uid: string;
  email: string;
  displayName: string | null;
  role: string;
  factoryId: string;
  factoryName: string;
  gateways: string[];
  onboardingComplete: boolean;
  phone?: string;
}

export function saveProfileCache(profile: CachedProfile): void {
  writeStoredJson(PROFILE_CACHE_KEY, profile);
}

const text = (value: unknown, fallback: string) => (typeof value === "string" ? value : fallback);

export function readProfileCache(uid: string): CachedProfile | null {
  const stored = readStoredJson<Record<string, unknown> | null>(PROFILE_CACHE_KEY, null, {
    accept: isRecord,
  });
  if (!stored || !uid || stored.uid !== uid) return null;
  const factoryId = stored.factoryId;
  if (typeof factoryId !== "string" || !factoryId) return null;
  const profile: CachedProfile = {
    uid,
    email: text(stored.email, ""),
    displayName: typeof stored.displayName === "string" ? stored.displayName : null,
    role: text(stored.role, "owner"),
    factoryId,
    factoryName: text(stored.factoryName, ""),
    gateways: Array.isArray(stored.gateways)
      ? stored.gateways.filter((g): g is string => typeof g === "string")
      : [],
    onboardingComplete: stored.onboardingComplete === true,
  };
  if (typeof stored.phone === "string") profile.phone = stored.phone;
  return profile;
}

export function clearProfileCache(): void {
  removeStored(PROFILE_CACHE_KEY);
}
