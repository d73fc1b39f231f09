import { isDesktopShell } from "./shell";

/** macOS inside the shell by its user agent; in a browser only when the address asks with ?mac=1. */
export function isMacPlatform(): boolean {
  if (isDesktopShell()) {
    const agent = typeof navigator === "undefined" ? "" : navigator.userAgent;
    return agent.includes("Macintosh") || agent.includes("Mac OS X");
  }
  try {
    return new URLSearchParams(window.location.search).get("mac") === "1";
  } catch {
    return false;
  }
}

/** Chooses the shortcut hints (Command or Control). */
export const usesMacKeys = isMacPlatform;

export type DesktopPlatform = "mac" | "windows" | "linux";

/** The desktop's operating system inside the shell; none in a browser or on an unknown system. */
export function desktopPlatform(): DesktopPlatform | null {
  if (!isDesktopShell()) return null;
  if (isMacPlatform()) return "mac";
  const agent = typeof navigator === "undefined" ? "" : navigator.userAgent;
  if (agent.includes("Windows")) return "windows";
  if (agent.includes("Linux") || agent.includes("X11")) return "linux";
  return null;
}
