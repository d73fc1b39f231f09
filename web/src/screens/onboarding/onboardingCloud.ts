// What the set-up wizard asks of the cloud: claiming gateways by their label, commands to a
// gateway's WiFi radio and its answers, the panels the gateways heard, and the machine names.
import { callFactoryEndpoint, CLAIM_REASON_TEXTS } from "../../account/factoryAdmin";
import { callMachineRegistry } from "../../fleet/registry/machineRegistry";
import { endpointUrl } from "../../runtime/cloudConfig";
import { listenDocument, type DocumentListener, type Fields } from "../../runtime/documents";
import { authorizedFetch, readReplyBody, type ApiReply } from "../../runtime/httpClient";

export const GATEWAY_ID_PATTERN = /^ZUVO-GTWY-[A-Z0-9]{6}$/;
export const MACHINE_NAME_BATCH = 100;

export const onboardingCall = (name: string, body: object): Promise<ApiReply> =>
  callFactoryEndpoint(name, body);

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** Claims the gateways; answers the registry id the cloud stored for the first one. */
export async function requestGatewayClaim(
  gatewayIds: readonly string[],
  call: typeof onboardingCall = onboardingCall,
): Promise<string> {
  const reply = await call("claimGateways", { gateway_ids: [...gatewayIds] });
  const results = Array.isArray(reply.results) ? reply.results.filter(isRecord) : [];
  const refusal = results.find((r) => r.status !== "claimed");
  if (refusal) {
    const reason = typeof refusal.reason === "string" ? refusal.reason : "";
    throw new Error(CLAIM_REASON_TEXTS[reason] ?? (reason || "Could not claim this gateway"));
  }
  const stored = results[0]?.gateway_id;
  return typeof stored === "string" && stored ? stored : (gatewayIds[0] ?? "");
}

export type GatewayCommand = "wifi_scan" | "wifi_connect";

export async function postGatewayCommand(
  gatewayId: string,
  command: GatewayCommand,
  data: Record<string, unknown>,
  call: typeof onboardingCall = onboardingCall,
): Promise<void> {
  await call("sendGatewayCommand", { gateway: gatewayId, command, data });
}

export interface ScannedNetwork {
  ssid: string;
  rssi: number;
  secure: boolean;
}

/** The usable networks of a scan, strongest first. */
export function readScannedNetworks(list: unknown): ScannedNetwork[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter(isRecord)
    .filter((n) => typeof n.ssid === "string" && n.ssid !== "")
    .map((n) => ({
      ssid: n.ssid as string,
      rssi: typeof n.rssi === "number" && Number.isFinite(n.rssi) ? n.rssi : -100,
      secure: !(n.secure === false || n.auth === 0),
    }))
    .sort((a, b) => b.rssi - a.rssi);
}

const commandsPath = (gatewayId: string, name: string) =>
  `device_telemetry/${gatewayId}/commands/${name}`;

const silent = () => {};

export function watchWifiScanResults(
  gatewayId: string,
  onNetworks: (networks: ScannedNetwork[]) => void,
  listen: DocumentListener = listenDocument,
): () => void {
  return listen(
    commandsPath(gatewayId, "wifi_results"),
    ({ data }) => {
      if (data?.status === "scan_complete" && Array.isArray(data.networks))
        onNetworks(readScannedNetworks(data.networks));
    },
    silent,
  );
}

export type ConnectState =
  | { status: "connecting"; ssid: string }
  | { status: "connected"; ssid: string; ip: string }
  | { status: "auth_failed"; ssid: string }
  | { status: "not_found"; ssid: string }
  | { status: "failed"; ssid: string; reasonCode: string };

/** The connect state a delivery reports; none for an unknown status. */
export function readConnectState(data: Fields, askedSsid: string): ConnectState | null {
  const ssid = typeof data.ssid === "string" && data.ssid ? data.ssid : askedSsid;
  switch (data.status) {
    case "connecting":
    case "auth_failed":
    case "not_found":
      return { status: data.status, ssid };
    case "connected":
      return { status: "connected", ssid, ip: typeof data.ip === "string" ? data.ip : "" };
    case "failed": {
      const code = data.reason_code;
      const reasonCode = typeof code === "string" || typeof code === "number" ? String(code) : "";
      return { status: "failed", ssid, reasonCode };
    }
    default:
      return null;
  }
}

/**
 * Follows the answer to one connect: the first delivery is the state from before the command, and
 * an answer carrying another command's id is an earlier one.
 */
export function watchWifiConnectResult(
  gatewayId: string,
  askedSsid: string,
  commandId: string,
  onState: (state: ConnectState) => void,
  listen: DocumentListener = listenDocument,
): () => void {
  let first = true;
  let stopped = false;
  const stop = listen(
    commandsPath(gatewayId, "wifi_connect_result"),
    ({ data }) => {
      if (stopped) return;
      if (first) {
        first = false;
        return;
      }
      if (!data) return;
      if (typeof data.command_id === "string" && data.command_id !== commandId) return;
      const state = readConnectState(data, askedSsid);
      if (state) onState(state);
    },
    silent,
  );
  return () => {
    stopped = true;
    stop();
  };
}

export interface OnboardingMachine {
  gatewayId: string;
  slaveUid: string;
  displayName: string;
  online: boolean;
}

const MACHINES_UNREADABLE = "Machines could not be read yet.";

export async function fetchOnboardingMachines(
  get: (url: string) => Promise<Response> = (url) => authorizedFetch(url),
): Promise<OnboardingMachine[]> {
  const response = await get(endpointUrl("getOnboardingMachinePreview"));
  if (!response.ok) throw new Error(MACHINES_UNREADABLE);
  const body = await readReplyBody(response);
  const list = Array.isArray(body.machines) ? body.machines.filter(isRecord) : [];
  return list
    .filter((m) => typeof m.slave_uid === "string" && m.slave_uid !== "")
    .map((m) => {
      const slaveUid = m.slave_uid as string;
      const name = typeof m.display_name === "string" ? m.display_name.trim() : "";
      return {
        gatewayId: typeof m.gateway_uid === "string" ? m.gateway_uid : "",
        slaveUid,
        displayName: name || slaveUid,
        online: m.online === true,
      };
    });
}

export interface MachineNameSaving {
  registry: typeof callMachineRegistry;
  call: typeof onboardingCall;
}

const defaultSaving: MachineNameSaving = { registry: callMachineRegistry, call: onboardingCall };

/** Saves the names; answers the first problem to show, or null. */
export async function saveOnboardingMachineNames(
  factoryId: string,
  names: Readonly<Record<string, string>>,
  saving: MachineNameSaving = defaultSaving,
): Promise<string | null> {
  const entries = Object.entries(names);
  if (entries.length === 0) return null;
  const aside: Record<string, string> = {};
  let problem: string | null = null;
  const putAllAside = () => entries.forEach(([uid, name]) => (aside[uid] = name));
  if (!factoryId) putAllAside();
  else {
    try {
      for (let i = 0; i < entries.length; i += MACHINE_NAME_BATCH) {
        const items = entries
          .slice(i, i + MACHINE_NAME_BATCH)
          .map(([slave_uid, name]) => ({ slave_uid, name }));
        const reply = await saving.registry("bulk_create_and_assign", factoryId, { items });
        const results = Array.isArray(reply.results) ? reply.results.filter(isRecord) : [];
        for (const result of results) {
          if (result.ok === true) continue;
          const uid = typeof result.slave_uid === "string" ? result.slave_uid : "";
          const error = typeof result.error === "string" ? result.error : "";
          if (/no longer waiting/i.test(error)) {
            if (uid in names) aside[uid] = names[uid];
          } else if (!/already assigned/i.test(error) && problem === null) {
            problem = `${uid}: ${error || "This name could not be saved."}`;
          }
        }
      }
    } catch {
      putAllAside();
    }
  }
  if (Object.keys(aside).length > 0)
    await saving.call("saveOnboardingMachineLabels", { labels: aside });
  return problem;
}
