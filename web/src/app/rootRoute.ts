import type { UserProfile } from "../account/userProfile";

export type MainSlot = "none" | "must-change-password" | "onboarding" | "workspace" | "sign-in";

export interface RootFacts {
  user: Pick<UserProfile, "role" | "mustChangePassword" | "onboardingComplete"> | null;
  loading: boolean;
  redirect: string | null;
  floorReady: boolean;
  dismissed: boolean;
}

export interface RootRoute {
  main: MainSlot;
  stillConnecting: boolean;
  connectingOverlay: boolean;
}

/** Which screen fills the window, and whether the connecting screen covers it. */
export function rootRoute({
  user,
  loading,
  redirect,
  floorReady,
  dismissed,
}: RootFacts): RootRoute {
  if (!user) {
    return {
      main: loading ? "none" : "sign-in",
      stillConnecting: loading,
      connectingOverlay: loading,
    };
  }
  const passwordDue = user.mustChangePassword === true;
  const onboardingDue = !passwordDue && user.role !== "admin" && user.onboardingComplete !== true;
  const opensWorkspace = !passwordDue && !onboardingDue;
  const stillConnecting = loading || (opensWorkspace && !floorReady);
  let main: MainSlot = "workspace";
  if (redirect) main = "none";
  else if (passwordDue) main = "must-change-password";
  else if (onboardingDue) main = "onboarding";
  return {
    main,
    stillConnecting,
    connectingOverlay: !redirect && opensWorkspace && (stillConnecting || !dismissed),
  };
}

export const shellKeyOf = (user: Pick<UserProfile, "uid" | "factoryId"> | null) =>
  user ? `${user.uid}:${user.factoryId ?? ""}` : "";
