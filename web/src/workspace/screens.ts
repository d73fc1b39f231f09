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

// Every screen but The Loop can be named by a browser address.
const START_PAGES: readonly ScreenId[] = SCREEN_IDS.filter((id) => id !== "loop");
const ALIASES: Record<string, ScreenId> = { nodes: "machine", operators: "workers" };

/**
 * The screen a browser address names: the fragment, else the `page` query,
 * else the machine page for a `node` query, else the live floor.
 */
export function startScreenFromAddress(address: { hash: string; search: string }): ScreenId {
  const query = new URLSearchParams(address.search);
  const named =
    address.hash.replace(/^#/, "") || query.get("page") || (query.has("node") ? "machine" : "live");
  const id = Object.hasOwn(ALIASES, named) ? ALIASES[named] : named;
  return (START_PAGES as readonly string[]).includes(id) ? (id as ScreenId) : "live";
}
