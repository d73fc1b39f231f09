import { doc, getDoc } from "firebase/firestore";
import { cloudHandles } from "../runtime/cloud";
import type { CachedProfile } from "../runtime/profileCache";
import { isRecord } from "../runtime/records";
import { staffSessionFromClaims, type StaffSession, type TokenClaims } from "./staffSession";

/** The tour state kept in the user record. */
export interface WalkthroughProfile {
  due: boolean;
  /** Epoch ms; 0 when not a readable time; absent when never seen. */
  seenAtMs?: number;
  screensSeen: string[];
}

/** The signed-in user's account and factory record; the cached part is what survives restarts. */
export interface UserProfile extends CachedProfile {
  provisioningPending: boolean;
  walkthrough: WalkthroughProfile;
  newPasswordAsked?: true;
  staffSession?: StaffSession;
  mustChangePassword?: true;
}

/** What the bootstrap needs of a signed-in user; the cloud's user object fits it. */
export interface SignedInUser {
  uid: string;
  email: string | null;
  emailVerified: boolean;
  displayName: string | null;
  phoneNumber: string | null;
  refreshToken: string;
  reload(): Promise<void>;
  getIdToken(forceRefresh?: boolean): Promise<string>;
  getIdTokenResult(): Promise<{ claims: TokenClaims }>;
}

export type UserRecord = Record<string, unknown>;

const firstText = (...values: unknown[]) =>
  values.find((v): v is string => typeof v === "string" && v !== "");
const texts = (value: unknown) =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : null;

function timeMs(value: unknown): number {
  if (
    typeof value === "object" &&
    value !== null &&
    "toMillis" in value &&
    typeof value.toMillis === "function"
  ) {
    const ms = Number((value as { toMillis: () => unknown }).toMillis());
    return Number.isFinite(ms) ? ms : 0;
  }
  if (typeof value === "number") return Number.isFinite(value) ? value : 0;
  if (typeof value === "string") {
    const ms = Date.parse(value);
    return Number.isFinite(ms) ? ms : 0;
  }
  return 0;
}

function walkthroughOf(record: UserRecord): WalkthroughProfile {
  const seen = record.tour_screens_seen;
  const walkthrough: WalkthroughProfile = {
    due: record.walkthrough_due === true,
    screensSeen: isRecord(seen) ? Object.keys(seen) : [],
  };
  if (record.walkthrough_seen_at !== undefined && record.walkthrough_seen_at !== null) {
    walkthrough.seenAtMs = timeMs(record.walkthrough_seen_at);
  }
  return walkthrough;
}

export async function readTokenClaims(user: SignedInUser): Promise<TokenClaims> {
  try {
    return (await user.getIdTokenResult()).claims;
  } catch {
    return {};
  }
}

/** Builds the profile from the user record and the token claims. */
export function profileFromRecord(
  user: SignedInUser,
  record: UserRecord,
  claims: TokenClaims,
): UserProfile {
  const staffSession = staffSessionFromClaims(claims);
  const asked = record.new_password_asked_at;
  const changed = record.password_changed_at;
  const profile: UserProfile = {
    uid: user.uid,
    email: user.email ?? "",
    displayName:
      firstText(record.display_name, record.displayName, record.name) ?? user.displayName ?? null,
    role: (typeof record.role === "string" ? record.role.trim().toLowerCase() : "") || "owner",
    factoryId: firstText(record.factory_id, record.factoryId) ?? "",
    factoryName: typeof record.factory_name === "string" ? record.factory_name : "",
    gateways: texts(record.gateway_ids) ?? texts(record.gateways) ?? [],
    onboardingComplete: record.onboarding_complete === true,
    provisioningPending: record.provisioning_pending === true,
    walkthrough: walkthroughOf(record),
  };
  if (typeof record.phone === "string") profile.phone = record.phone;
  if (typeof asked === "string" && !(typeof changed === "string" && changed >= asked))
    profile.newPasswordAsked = true;
  if (staffSession) profile.staffSession = staffSession;
  else if (claims.zuvo_must_change === true) profile.mustChangePassword = true;
  return profile;
}

export async function readUserRecord(uid: string): Promise<UserRecord> {
  const snapshot = await getDoc(doc(cloudHandles.db, "users", uid));
  return snapshot.exists() ? (snapshot.data() as UserRecord) : {};
}

export async function readUserProfile(
  user: SignedInUser,
  readRecord: (uid: string) => Promise<UserRecord> = readUserRecord,
): Promise<UserProfile> {
  const [record, claims] = await Promise.all([readRecord(user.uid), readTokenClaims(user)]);
  return profileFromRecord(user, record, claims);
}
