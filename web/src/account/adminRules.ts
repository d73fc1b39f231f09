import { isDesktopShell } from "../runtime/shell";
import type { UserProfile } from "./userProfile";

type Env = Record<string, string | boolean | undefined>;
const configured = (import.meta.env as Env).VITE_ZUVO_ADMIN_HOST;
export const ADMIN_HOST =
  typeof configured === "string" && configured.trim() ? configured.trim() : "admin.zuvo.example";

export function isAdminAccount(profile: Pick<UserProfile, "role" | "staffSession">): boolean {
  return profile.role === "admin" && !profile.staffSession;
}

export function isAdminHost(hostName: string = window.location.hostname): boolean {
  return !isDesktopShell() && [ADMIN_HOST, "localhost", "127.0.0.1"].includes(hostName);
}

export function adminNotAllowedHere(profile: Pick<UserProfile, "role" | "staffSession">): boolean {
  return isAdminAccount(profile) && !isAdminHost();
}

export function adminRedirectPath(
  profile: Pick<UserProfile, "role" | "staffSession">,
): string | null {
  return isAdminAccount(profile) && isAdminHost() ? "/factory-access" : null;
}
