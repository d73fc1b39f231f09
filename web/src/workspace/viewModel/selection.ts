// Which machines the workspace lists, in which order, and which one is selected.
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import type { ScreenId } from "../screens";
import type { WorkspaceUiState } from "../useWorkspaceUiState";
import type { PageFlags } from "./types";

/** The stored card order first (unknown keys skipped), then every other machine in fleet order. */
export function orderedMachines(
  machines: readonly LiveMachine[],
  order: readonly string[],
): readonly LiveMachine[] {
  if (order.length === 0) return machines;
  const byKey = new Map(machines.map((m) => [machineKey(m), m]));
  const taken = new Set<string>();
  const out: LiveMachine[] = [];
  for (const key of order) {
    const machine = byKey.get(key);
    if (machine && !taken.has(key)) {
      taken.add(key);
      out.push(machine);
    }
  }
  for (const machine of machines) if (!taken.has(machineKey(machine))) out.push(machine);
  return out;
}

export function pageFlags(view: ScreenId): PageFlags {
  return {
    isLive: view === "live",
    isFleet: view === "fleet",
    isLiveOrFleet: view === "live" || view === "fleet",
    isMachine: view === "machine",
    isWorkers: view === "workers",
    isAlerts: view === "alerts",
    isReports: view === "reports",
    isPerf: view === "performance",
    isMaint: view === "maintenance",
    isOrders: view === "orders",
    isLoop: view === "loop",
    isSettings: view === "settings",
    isAccount: view === "account",
    isIntel: view === "intel",
    isInsights: view === "insights",
    isShifts: view === "shifts",
    isOther: view === "machines",
  };
}

/** The machine key a browser address names with its `node` query, if any. */
export function deepLinkOf(search: string): string | null {
  const node = new URLSearchParams(search).get("node")?.trim();
  return node ? node : null;
}

/** The one machine whose node id or live key is the link; none when zero or several match. */
export function linkedMachineKey(ordered: readonly LiveMachine[], link: string): string | null {
  let found: string | null = null;
  for (const machine of ordered) {
    const key = machineKey(machine);
    if (machine.nodeId !== link && key !== link) continue;
    if (found !== null) return null;
    found = key;
  }
  return found;
}

const firstKey = (ordered: readonly LiveMachine[]) =>
  ordered.length > 0 ? machineKey(ordered[0]) : null;

export interface SelectionInput {
  ordered: readonly LiveMachine[];
  keys: ReadonlySet<string>;
  storedKey: string | null;
  view: ScreenId;
  /** Fleet and factory settings loaded without error, and the registry list not loading. */
  ready: boolean;
  pendingLink: string | null;
}

/** The machine the machine page shows (a live key), or none. */
export function selectedMachineKey(input: SelectionInput): string | null {
  if (input.pendingLink !== null && input.view === "machine")
    return linkedMachineKey(input.ordered, input.pendingLink);
  if (input.storedKey !== null && input.keys.has(input.storedKey)) return input.storedKey;
  if (input.view === "machine" && input.ready) return firstKey(input.ordered);
  return null;
}

/** The machine the chart's actions work on: the selected one, else the first of the floor order. */
export function chartSubjectOf(
  ordered: readonly LiveMachine[],
  selectedKey: string | null,
): LiveMachine | undefined {
  const selected =
    selectedKey === null ? undefined : ordered.find((m) => machineKey(m) === selectedKey);
  return selected ?? ordered[0];
}

/** What consuming a pending link selects, and whether the link failed to name one machine. */
export function consumeLink(
  ordered: readonly LiveMachine[],
  link: string,
): { key: string | null; unavailable: boolean } {
  const key = linkedMachineKey(ordered, link);
  return key !== null ? { key, unavailable: false } : { key: firstKey(ordered), unavailable: true };
}

export const LINK_UNAVAILABLE_TOAST = {
  kind: "info",
  title: "Machine link unavailable",
  body: "That machine is not uniquely available in this factory. Choose a machine from the list.",
} as const;

/** The machine the maintenance page shows. */
export function maintenanceFocusKey(
  ordered: readonly LiveMachine[],
  keys: ReadonlySet<string>,
  stored: string | null,
  ready: boolean,
): string | null {
  if (stored !== null && keys.has(stored)) return stored;
  return ready ? firstKey(ordered) : null;
}

/** The Maintenance screen and the part form read the focused machine's parts and service log. */
export function maintenanceDetailsDemanded(ui: Pick<WorkspaceUiState, "view" | "modal">): boolean {
  return ui.view === "maintenance" || ui.modal?.kind === "addPart";
}
