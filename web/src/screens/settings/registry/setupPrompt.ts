// When the machine set-up panel may open by itself, and what the user put off, per factory.
import { isRecord } from "../../../runtime/records";
import type { SetupPromptHost } from "../../../workspace/shell/panelSetup";

export interface SetupPromptMemory {
  snoozedUids: string[];
  dismissedUids: string[];
  remindAtMs: number | null;
}

export type SetupDecisionKind = "silent" | "badge" | "defer" | "open";

export interface SetupDecision {
  decision: SetupDecisionKind;
  reason: string;
  askUids: string[];
}

export interface SetupPromptInputs extends Omit<
  SetupPromptHost,
  "factoryId" | "queue" | "onOpen" | "serverNow"
> {
  nowMs: number;
  queueUids: readonly string[];
  newestArrivalMs: number;
  memory: SetupPromptMemory;
}

export const SETUP_PROMPT_MEMORY_KEY = "zuvo.setupPrompt.memory.v1.";
/** More panels often arrive together: the newest must have been quiet this long. */
export const SETTLE_MS = 60_000;
const SNOOZE_MS = 30 * 60_000;
export const MIN_WAKE_MS = 250;

export const EMPTY_SETUP_PROMPT_MEMORY: SetupPromptMemory = Object.freeze({
  snoozedUids: [],
  dismissedUids: [],
  remindAtMs: null,
}) as SetupPromptMemory;

const sortedUnique = (uids: Iterable<string>) => [...new Set(uids)].sort();

function uidList(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return sortedUnique(value.filter((uid): uid is string => typeof uid === "string"));
}

export function readSetupPromptMemory(stored: unknown): SetupPromptMemory {
  if (!isRecord(stored)) return EMPTY_SETUP_PROMPT_MEMORY;
  const remind = stored.remindAtMs;
  return {
    snoozedUids: uidList(stored.snoozedUids),
    dismissedUids: uidList(stored.dismissedUids),
    remindAtMs: typeof remind === "number" && Number.isFinite(remind) ? remind : null,
  };
}

export function decideSetupPrompt(inputs: SetupPromptInputs): SetupDecision {
  const none = (decision: SetupDecisionKind, reason: string): SetupDecision => ({
    decision,
    reason,
    askUids: [],
  });
  if (!inputs.registryReady || inputs.authLoading) return none("silent", "not_ready");
  if (!inputs.signedIn) return none("silent", "signed_out");
  const queue = sortedUnique(inputs.queueUids);
  if (queue.length === 0) return none("silent", "empty");
  if (inputs.promptDisabled) return none("badge", "disabled");
  if (inputs.promptOpen) return none("silent", "already_open");
  if (inputs.displayMode) return none("badge", "display_mode");
  const { memory } = inputs;
  const dismissed = new Set(memory.dismissedUids);
  const askUids = queue.filter((uid) => !dismissed.has(uid));
  const decide = (decision: SetupDecisionKind, reason: string) => ({
    decision,
    reason,
    askUids,
  });
  if (askUids.length === 0) return decide("badge", "all_dismissed");
  const snoozed = new Set(memory.snoozedUids);
  if (
    memory.remindAtMs !== null &&
    memory.remindAtMs > inputs.nowMs &&
    askUids.every((uid) => snoozed.has(uid))
  )
    return decide("badge", "snoozed");
  if (!inputs.appVisible) return decide("defer", "hidden");
  if (inputs.busy) return decide("defer", "busy");
  if (inputs.nowMs - inputs.newestArrivalMs < SETTLE_MS) return decide("defer", "settling");
  return decide("open", "ready");
}

export function setupPromptWakeAt(
  decision: SetupDecision,
  inputs: Pick<SetupPromptInputs, "newestArrivalMs" | "memory">,
): number | null {
  if (decision.decision === "defer" && decision.reason === "settling")
    return inputs.newestArrivalMs + SETTLE_MS;
  if (decision.decision === "badge" && decision.reason === "snoozed")
    return inputs.memory.remindAtMs;
  return null;
}

/** Closing puts the asked panels off: first for a snooze, the second time for good. */
export function closeSetupPrompt(
  memory: SetupPromptMemory,
  askedUids: readonly string[],
  nowMs: number,
): SetupPromptMemory {
  const dismissed = new Set(memory.dismissedUids);
  const snoozed = new Set(memory.snoozedUids);
  let newlySnoozed = false;
  for (const uid of askedUids) {
    if (dismissed.has(uid)) continue;
    if (snoozed.has(uid)) {
      snoozed.delete(uid);
      dismissed.add(uid);
    } else {
      snoozed.add(uid);
      newlySnoozed = true;
    }
  }
  const remindAtMs = newlySnoozed ? nowMs + SNOOZE_MS : snoozed.size > 0 ? memory.remindAtMs : null;
  return { snoozedUids: sortedUnique(snoozed), dismissedUids: sortedUnique(dismissed), remindAtMs };
}

export function pruneSetupPromptMemory(
  memory: SetupPromptMemory,
  queuedUids: readonly string[],
): SetupPromptMemory {
  const queued = new Set(queuedUids);
  const snoozedUids = memory.snoozedUids.filter((uid) => queued.has(uid));
  const dismissedUids = memory.dismissedUids.filter((uid) => queued.has(uid));
  const remindAtMs = snoozedUids.length > 0 ? memory.remindAtMs : null;
  if (
    snoozedUids.length === memory.snoozedUids.length &&
    dismissedUids.length === memory.dismissedUids.length &&
    remindAtMs === memory.remindAtMs
  )
    return memory;
  return { snoozedUids, dismissedUids, remindAtMs };
}
