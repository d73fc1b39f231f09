// How a machine is identified (gateway id and node id) and the key texts built from them.

export function composeMachineKey(gatewayUid: string, nodeId: string): string {
  return `${gatewayUid}_${nodeId}`;
}

/** The live key: both ids exactly as the live record holds them. */
export function machineKey(machine: { gatewayUid: string; nodeId: string }): string {
  return composeMachineKey(machine.gatewayUid, machine.nodeId);
}

/** Set-up and assignment records, report filters and order machine lists. */
export function machineAccessKey(gatewayUid: string, nodeId: string): string {
  return `${gatewayUid}__${nodeId}`;
}

export function splitMachineAccessKey(key: string): { gatewayUid: string; nodeId: string } {
  const cut = key.indexOf("__");
  return cut < 0
    ? { gatewayUid: "", nodeId: key }
    : { gatewayUid: key.slice(0, cut), nodeId: key.slice(cut + 2) };
}

export function maintenanceMachineKey(gatewayUid: string, nodeId: string): string {
  return `${gatewayUid.trim()}_${nodeId.trim()}`;
}

/** Trimmed and upper-cased; a finite number becomes its text; anything else is "no id". */
export function normalizeUid(value: unknown): string {
  if (typeof value === "string") return value.trim().toUpperCase();
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}

export interface MachineRef {
  gatewayUid: string;
  nodeId: string;
  key: string;
}

export interface MachineRefIndex {
  byKey: Map<string, MachineRef>;
  gatewaysByNode: Map<string, string[]>;
}

export function machineRef(gateway: unknown, node: unknown): MachineRef | null {
  const gatewayUid = normalizeUid(gateway);
  const nodeId = normalizeUid(node);
  if (!gatewayUid || !nodeId) return null;
  return { gatewayUid, nodeId, key: JSON.stringify([gatewayUid, nodeId]) };
}

export function indexMachineRefs(
  pairs: ReadonlyArray<{ gatewayUid: unknown; nodeId: unknown }>,
): MachineRefIndex {
  const index: MachineRefIndex = { byKey: new Map(), gatewaysByNode: new Map() };
  for (const pair of pairs) {
    const ref = machineRef(pair.gatewayUid, pair.nodeId);
    if (!ref || index.byKey.has(ref.key)) continue;
    index.byKey.set(ref.key, ref);
    const gateways = index.gatewaysByNode.get(ref.nodeId) ?? [];
    gateways.push(ref.gatewayUid);
    index.gatewaysByNode.set(ref.nodeId, gateways);
  }
  return index;
}

export function resolveMachineRef(
  gateway: unknown,
  node: unknown,
  index: MachineRefIndex,
  options: { activeOnly?: boolean } = {},
): MachineRef | null {
  const nodeId = normalizeUid(node);
  if (!nodeId) return null;
  if (normalizeUid(gateway)) {
    const ref = machineRef(gateway, nodeId);
    if (ref && options.activeOnly && index.byKey.size > 0 && !index.byKey.has(ref.key)) return null;
    return ref;
  }
  if (!options.activeOnly) return null;
  const gateways = index.gatewaysByNode.get(nodeId);
  return gateways?.length === 1 ? machineRef(gateways[0], nodeId) : null;
}

export function machineDisplayName(machine: { machineName?: string; nodeId: string }): string {
  return machine.machineName?.trim() || machine.nodeId;
}

function prefixedId(id: string, prefix: string): string {
  const trimmed = id.trim();
  return trimmed.toUpperCase().startsWith(prefix) ? trimmed : `${prefix}-${trimmed}`;
}

export function machineDisplayId(nodeId: string): string {
  return prefixedId(nodeId, "ZUVO-SLV");
}

export function gatewayDisplayId(gatewayUid: string): string {
  return prefixedId(gatewayUid, "ZUVO-GTWY");
}
