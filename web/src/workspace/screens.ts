import { isDesktopShell } from "../runtime/shell";

export const SCREEN_IDS = [
  "live",
  "fleet",
  "machine",
  "alerts",
  "orders",
  "workers",
  "maintenance",
  "machines",
  "reports",
  "performance",
  "loop",
  "intel",
  "insights",
  "shifts",
  "settings",
  "account",
] as const;

export type ScreenId = (typeof SCREEN_IDS)[number];

/** The Live screen's empty element the day-story strip draws into. */
export const STORY_SLOT_ID = "zuvo-story-slot";

// Every screen but The Loop can be named by a browser address.
export const START_PAGES: readonly ScreenId[] = SCREEN_IDS.filter((id) => id !== "loop");
const ALIASES: Record<string, ScreenId> = { nodes: "machine", operators: "workers" };

/**
 * The screen a browser address names: the fragment, else the `page` query,
 * else the machine page for a `node` query, else the live floor. The desktop always starts live.
 */
export function startPageFromUrl(
  address: { hash: string; search: string } = window.location,
): ScreenId {
  if (isDesktopShell()) return "live";
  const query = new URLSearchParams(address.search);
  const named =
    address.hash.replace(/^#/, "") || query.get("page") || (query.has("node") ? "machine" : "live");
  const id = Object.hasOwn(ALIASES, named) ? ALIASES[named] : named;
  return (START_PAGES as readonly string[]).includes(id) ? (id as ScreenId) : "live";
}
