// Staff visits write their times for the staff, wherever the factory is, and name the owner.
import type { UserProfile } from "../userProfile";

/** Who a staff visit works for: the owner by name, not the factory. */
export function ownerName(user: Pick<UserProfile, "displayName" | "email">): string {
  return user.displayName || user.email || "the owner";
}

/** The computer's own zone, 12-hour, as the staff console writes it. */
export function staffTimeText(instantMs: number): string {
  return new Intl.DateTimeFormat("en-IN", {
    hour: "numeric",
    minute: "2-digit",
    hour12: true,
  }).format(instantMs);
}

export function staffDateText(dateText: string): string {
  try {
    return new Intl.DateTimeFormat("en-IN", {
      day: "numeric",
      month: "short",
      year: "numeric",
      timeZone: "Asia/Kolkata",
    }).format(new Date(dateText));
  } catch {
    return dateText.slice(0, 10);
  }
}

export function dataAgeText(lastDataMs: number | null, nowMs: number): string {
  if (lastDataMs === null || !Number.isFinite(lastDataMs)) return "no data yet";
  const seconds = Math.max(0, (nowMs - lastDataMs) / 1000);
  if (seconds < 90) return `${Math.round(seconds)} s ago`;
  if (seconds < 5400) return `${Math.round(seconds / 60)} min ago`;
  return `${Math.round(seconds / 3600)} h ago`;
}
