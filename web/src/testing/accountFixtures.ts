import type { UserProfile } from "../account/userProfile";

/** A factory owner signed in with nothing pending. */
export const OWNER_PROFILE: UserProfile = {
  uid: "owner-1",
  email: "owner@mill.example",
  displayName: "Ravi",
  role: "owner",
  factoryId: "f1",
  factoryName: "Northfield Mills",
  gateways: [],
  onboardingComplete: true,
  provisioningPending: false,
  walkthrough: { due: false, screensSeen: [] },
};

/** The cloud's answer when adding a passkey is handed to the system browser. */
export const BROWSER_HANDOFF_START = {
  via: "browser",
  url: "http://localhost:47820/passkey.html#h=0123456789abcdef0123456789abcdef",
  handoff_id: "h1",
  secret: "s1",
  number: 7,
  expires_in_s: 300,
};
