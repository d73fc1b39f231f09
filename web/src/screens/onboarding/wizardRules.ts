// The wizard's rules, apart from its screens: the step bar, the gateway entry, the names typed
// for the panels, the WiFi answers' texts and a late progress load.
import { gatewayDisplayId } from "../../fleet/machineIdentity";
import type { StatusTone } from "../../theme/controls/controls";
import { GATEWAY_ID_PATTERN, type ConnectState, type OnboardingMachine } from "./onboardingCloud";
import type { OnboardingProgress, WifiDone } from "./onboardingProgress";

export const STEP_CAPTIONS = ["Welcome", "Gateways", "Network", "Machines", "Shifts"] as const;
export const LAST_STEP = STEP_CAPTIONS.length;
export const PREPARING_SLOW_MS = 8_000;
export const PREPARING_STUCK_MS = 20_000;
export const WIFI_ANSWER_TIMEOUT_MS = 45_000;
export const CONNECTED_CLOSE_MS = 1_500;
export const GATEWAY_PREFIX = "ZUVO-GTWY-";

/** How far the step bar's line is filled, in whole percent. */
export function stepBarFill(step: number): number {
  if (step <= 1) return 0;
  return Math.round(((Math.min(step, LAST_STEP) - 1) / (LAST_STEP - 1)) * 100);
}

export type GatewayEntry =
  { kind: "nothing" } | { kind: "refused"; text: string } | { kind: "claim"; label: string };

/** What adding the typed id does; `claimed` holds the registry ids already claimed here. */
export function checkGatewayEntry(typed: string, claimed: readonly string[]): GatewayEntry {
  const label = typed.trim().toUpperCase();
  if (label === "" || label === GATEWAY_PREFIX) return { kind: "nothing" };
  if (!GATEWAY_ID_PATTERN.test(label))
    return {
      kind: "refused",
      text: "Check the label on your gateway - it should look like ZUVO-GTWY-A1B2C3",
    };
  if (claimed.some((id) => gatewayDisplayId(id).toUpperCase() === label))
    return { kind: "refused", text: "This gateway is already added" };
  return { kind: "claim", label };
}

export type NamesToSave = { names: Record<string, string> } | { problem: string };

/** The names typed that change something, or the sentence why they cannot be saved. */
export function namesToSave(
  machines: readonly OnboardingMachine[],
  typed: Readonly<Record<string, string>>,
): NamesToSave {
  const names: Record<string, string> = {};
  const firstWith = new Map<string, string>();
  for (const m of machines) {
    const name = (typed[m.slaveUid] ?? "").trim();
    if (!name || name === m.displayName) continue;
    const key = name.toLowerCase();
    const earlier = firstWith.get(key);
    if (earlier !== undefined)
      return {
        problem: `"${name}" is typed for two panels (${earlier} and ${m.slaveUid}). Each machine needs its own name.`,
      };
    firstWith.set(key, m.slaveUid);
    names[m.slaveUid] = name;
  }
  return { names };
}

export interface StatusText {
  tone: StatusTone;
  text: string;
}

/** The status line a connect state shows, and whether the attempt is over. */
export function connectStatus(state: ConnectState): StatusText & { final: boolean } {
  switch (state.status) {
    case "connecting":
      return { tone: "info", text: `Gateway is connecting to ${state.ssid}…`, final: false };
    case "connected":
      return {
        tone: "ok",
        text: `Connected to ${state.ssid}${state.ip ? ` · ${state.ip}` : ""}`,
        final: true,
      };
    case "auth_failed":
      return {
        tone: "err",
        text: `Wrong password for ${state.ssid}. Please check and try again.`,
        final: true,
      };
    case "not_found":
      return {
        tone: "err",
        text: `Network ${state.ssid} not found or out of range.`,
        final: true,
      };
    case "failed":
      return {
        tone: "err",
        text: `Connection failed${state.reasonCode ? ` (code ${state.reasonCode})` : ""}.`,
        final: true,
      };
  }
}

export interface StartedWizard {
  claimed: string[];
  wifiDone: WifiDone;
  displayName: string;
  factoryName: string;
}

/** A progress load that arrives after the owner started anyway joins what is there already. */
export function mergeLateProgress(
  current: StartedWizard,
  loaded: OnboardingProgress,
): StartedWizard {
  const claimed = [...current.claimed];
  for (const id of loaded.claimed) if (!claimed.includes(id)) claimed.push(id);
  return {
    claimed,
    wifiDone: { ...loaded.wifiDone, ...current.wifiDone },
    displayName: current.displayName || loaded.displayName,
    factoryName: current.factoryName || loaded.factoryName,
  };
}

export const messageOf = (error: unknown, fallback: string): string =>
  error instanceof Error && error.message ? error.message : fallback;
