import { deleteField, doc, setDoc } from "firebase/firestore";
import { cloudHandles } from "../runtime/cloud";
import { endpointUrl } from "../runtime/cloudConfig";
import { logError } from "../runtime/errorLog";
import { postJson, readApiReply, readReplyBody, type ApiReply } from "../runtime/httpClient";

export async function callFactoryEndpoint(name: string, body: object): Promise<ApiReply> {
  return readApiReply(await postJson(endpointUrl(name), body));
}

export const CLAIM_REASON_TEXTS: Record<string, string> = {
  gateway_not_recognized:
    "That gateway ID is not recognised. Check the sticker on the gateway and try again.",
  already_claimed: "That gateway is already claimed by a factory.",
  gateway_revoked: "That gateway has been revoked and cannot be claimed. Contact support.",
};

export async function claimGateway(gatewayId: string): Promise<void> {
  const reply = await callFactoryEndpoint("claimGateways", {
    gateway_ids: [gatewayId.trim().toUpperCase()],
  });
  const results = Array.isArray(reply.results) ? reply.results : [];
  const refusal = results.find(
    (r): r is Record<string, unknown> =>
      typeof r === "object" && r !== null && (r as Record<string, unknown>).status !== "claimed",
  );
  if (refusal) {
    const reason = typeof refusal.reason === "string" ? refusal.reason : "";
    throw new Error(CLAIM_REASON_TEXTS[reason] ?? (reason || "Could not claim this gateway."));
  }
  notifyAccountChanged();
}

/** The trimmed name; an empty one is refused with the sentence the user sees. */
export function checkedName(name: string, what: "Factory" | "Machine" | "Gateway"): string {
  const trimmed = name.trim();
  if (!trimmed) throw new Error(`${what} name cannot be empty.`);
  return trimmed;
}

export async function renameFactory(name: string): Promise<void> {
  const trimmed = checkedName(name, "Factory");
  await callFactoryEndpoint("updateFactoryDisplayName", { factory_name: trimmed });
  notifyAccountChanged();
}

async function writeRename(
  factoryId: string,
  field: "renamed_nodes" | "renamed_gateways",
  id: string,
  name: string,
) {
  // A name equal to the id means "no rename": the entry is deleted, not stored.
  await setDoc(
    doc(cloudHandles.db, "factory_configs", factoryId),
    { [field]: { [id]: name === id ? deleteField() : name }, updated_at: new Date().toISOString() },
    { merge: true },
  );
}

export async function renameMachine(
  factoryId: string,
  nodeId: string,
  name: string,
): Promise<void> {
  await writeRename(factoryId, "renamed_nodes", nodeId, checkedName(name, "Machine"));
}

export async function renameGateway(
  factoryId: string,
  gatewayId: string,
  name: string,
): Promise<void> {
  await writeRename(factoryId, "renamed_gateways", gatewayId, checkedName(name, "Gateway"));
}

/** True when another machine (or a renamed id without a machine now) already shows this name. */
export function isDuplicateMachineRename(
  newName: string,
  nodeId: string,
  machineNodeIds: readonly string[],
  renames: Readonly<Record<string, string>>,
): boolean {
  const wanted = newName.trim().toLowerCase();
  if (!wanted) return false;
  const others = new Set([...machineNodeIds, ...Object.keys(renames)]);
  others.delete(nodeId);
  for (const id of others) {
    const shown = renames[id] ?? id;
    if (shown.trim().toLowerCase() === wanted) return true;
  }
  return false;
}

async function registryCall(body: object, failure: (status: number) => string): Promise<ApiReply> {
  const response = await postJson(endpointUrl("machineRegistry"), body);
  const reply = await readReplyBody(response);
  if (!response.ok)
    throw new Error(
      typeof reply.error === "string" && reply.error ? reply.error : failure(response.status),
    );
  return reply;
}

export async function savePeakRpm(
  factoryId: string,
  nodeId: string,
  rpm: number | null,
): Promise<ApiReply> {
  return registryCall(
    { action: "set_peak_rpm", factory_id: factoryId, slave_uid: nodeId, rpm },
    (status) => `Could not save the desired RPM (${status}).`,
  );
}

export async function savePeakRpmBulk(
  factoryId: string,
  peaks: Readonly<Record<string, number | null>>,
): Promise<ApiReply> {
  return registryCall(
    { action: "set_peak_rpm_bulk", factory_id: factoryId, peaks },
    (status) => `Those speeds could not be saved (${status}).`,
  );
}

const accountListeners = new Set<() => void>();

export function onAccountChanged(listener: () => void): () => void {
  accountListeners.add(listener);
  return () => accountListeners.delete(listener);
}

export function notifyAccountChanged(): void {
  for (const listener of [...accountListeners]) {
    try {
      listener();
    } catch (error) {
      logError("Account refresh", error);
    }
  }
}
