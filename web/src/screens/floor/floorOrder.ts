// The user's own card order and pins, kept per factory on this device.
import type { LiveMachine } from "../../fleet/liveMachine";
import { readStoredJson, writeStoredJson } from "../../runtime/storage";

export const CARD_ORDER_KEY = "zuvo-app-machine-order:";
export const PINNED_MACHINES_KEY = "zuvo-app-pinned-machines:";
export const STORED_LIST_LIMIT = 500;

export type StoredListKey = typeof CARD_ORDER_KEY | typeof PINNED_MACHINES_KEY;

/** A missing, unparsable or non-array value reads as []; without a factory nothing is read. */
export function readStoredList(
  prefix: StoredListKey,
  factoryId: string | null | undefined,
): string[] {
  if (!factoryId) return [];
  const value = readStoredJson<unknown[]>(prefix + factoryId, []);
  return value.map((item) => String(item));
}

export function writeStoredList(
  prefix: StoredListKey,
  factoryId: string | null | undefined,
  list: readonly string[],
): void {
  if (!factoryId) return;
  writeStoredJson(prefix + factoryId, list.slice(0, STORED_LIST_LIMIT));
}

export function toggleInList(list: readonly string[], id: string): string[] {
  return list.includes(id) ? list.filter((item) => item !== id) : [...list, id];
}

/** Pinned machines first, each group keeping its order. */
export function pinnedFirst(
  machines: readonly LiveMachine[],
  pins: ReadonlySet<string>,
): LiveMachine[] {
  if (pins.size === 0) return [...machines];
  const pinned: LiveMachine[] = [];
  const rest: LiveMachine[] = [];
  for (const machine of machines) (pins.has(machine.nodeId) ? pinned : rest).push(machine);
  return pinned.concat(rest);
}

/** The order after dragging `dragged` onto `target`: it takes the index the target had. */
export function moveInOrder(
  order: readonly string[],
  floorKeys: readonly string[],
  dragged: string,
  target: string,
): string[] {
  const known = new Set(order);
  const full = [...order, ...floorKeys.filter((key) => !known.has(key))];
  const from = full.indexOf(dragged);
  const to = full.indexOf(target);
  if (dragged === target || from < 0 || to < 0) return full;
  full.splice(from, 1);
  full.splice(to, 0, dragged);
  return full;
}
