// Which panel served a registry machine when.
import type { RegistryMachine } from "./machineRegistry";

export interface PanelSegment {
  gatewayUid: string;
  nodeId: string;
  fromMs: number;
  toMs: number;
  open: boolean;
}

const finiteOr0 = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) ? value : 0;

function allSegments(machine: RegistryMachine): PanelSegment[] {
  const segments: PanelSegment[] = [];
  for (const entry of machine.panel_history ?? []) {
    const from = finiteOr0(entry?.from_ms);
    const to = finiteOr0(entry?.to_ms);
    if (entry?.slave_uid && entry.gateway_uid && to > from) {
      segments.push({
        gatewayUid: entry.gateway_uid,
        nodeId: entry.slave_uid,
        fromMs: from,
        toMs: to,
        open: false,
      });
    }
  }
  const current = machine.current_panel;
  if (current?.slave_uid && current.gateway_uid) {
    segments.push({
      gatewayUid: current.gateway_uid,
      nodeId: current.slave_uid,
      fromMs: finiteOr0(current.since_ms),
      toMs: Infinity,
      open: true,
    });
  }
  segments.sort((a, b) => a.fromMs - b.fromMs || a.toMs - b.toMs);
  const cut: PanelSegment[] = [];
  for (const segment of segments) {
    const previous = cut.at(-1);
    if (previous && segment.fromMs < previous.toMs) {
      previous.toMs = segment.fromMs;
      previous.open = false;
      if (previous.toMs <= previous.fromMs) cut.pop();
    }
    cut.push({ ...segment });
  }
  return cut;
}

export function panelSegmentsInWindow(
  machine: RegistryMachine,
  fromMs: number,
  toMs: number,
): PanelSegment[] {
  if (!(toMs > fromMs)) return [];
  return allSegments(machine)
    .map((segment) => ({
      ...segment,
      fromMs: Math.max(segment.fromMs, fromMs),
      toMs: Math.min(segment.toMs, toMs),
    }))
    .filter((segment) => segment.toMs > segment.fromMs);
}

export function machineIdForPanel(
  machines: readonly RegistryMachine[],
  uid: string,
): string | undefined {
  const wanted = uid.trim();
  const current = machines.find((machine) => machine.current_panel?.slave_uid?.trim() === wanted);
  if (current) return current.id;
  let best: { id: string; from: number } | undefined;
  for (const machine of machines) {
    for (const entry of machine.panel_history ?? []) {
      if (entry?.slave_uid?.trim() !== wanted) continue;
      const from = finiteOr0(entry.from_ms);
      if (!best || from > best.from) best = { id: machine.id, from };
    }
  }
  return best?.id;
}

/** The machine id when history must follow the machine across panels in this window. */
export function historyScopeMachineId(
  machine: RegistryMachine | undefined,
  nodeId: string | undefined,
  fromMs: number,
  toMs: number,
): string | undefined {
  if (!machine || !nodeId) return undefined;
  const segments = panelSegmentsInWindow(machine, fromMs, toMs);
  if (segments.length === 0) return undefined;
  if (segments.length > 1) return machine.id;
  const [only] = segments;
  const whole = allSegments(machine).find(
    (s) => s.nodeId === only.nodeId && s.fromMs <= only.fromMs && s.toMs >= only.toMs,
  )!;
  const coversWindow = whole.fromMs <= fromMs && (whole.open || whole.toMs >= toMs);
  return only.nodeId === nodeId && coversWindow ? undefined : machine.id;
}

export function remapOrderToCurrentPanels(
  nodeIds: readonly string[],
  machines: readonly RegistryMachine[],
): readonly string[] {
  const currentPanels = new Set(
    machines.map((machine) => machine.current_panel?.slave_uid).filter(Boolean),
  );
  const seen = new Set<string>();
  const out: string[] = [];
  let changed = false;
  for (const id of nodeIds) {
    let next = id;
    if (!currentPanels.has(id)) {
      const machineId = machineIdForPanel(machines, id);
      const current = machines.find((machine) => machine.id === machineId)?.current_panel
        ?.slave_uid;
      if (current && current !== id) next = current;
    }
    if (seen.has(next)) {
      changed = true;
      continue;
    }
    if (next !== id) changed = true;
    seen.add(next);
    out.push(next);
  }
  return changed ? out : nodeIds;
}
