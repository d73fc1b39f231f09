// The per-factory memory of notifications already shown or decided against, so none repeats.
// Sensor incidents keep a two-phase record: an id is "submitting" while it is handed to the
// system, so a crash between sending and recording never shows it twice.
import { isRecord } from "../runtime/records";
import { readStoredJson, writeStoredJson } from "../runtime/storage";

export const LEDGER_PREFIX = "zuvo.desktop.notification-ledger.v1:";
export const LEDGER_SEEN_LIMIT = 400;
const INCIDENT_PREFIX = "sensor-incident:";

export interface NotificationLedger {
  seen: readonly string[];
  activeIncidentReceipts: readonly string[];
  activeIncidentSubmitting: readonly string[];
}

export const EMPTY_LEDGER: NotificationLedger = Object.freeze({
  seen: [],
  activeIncidentReceipts: [],
  activeIncidentSubmitting: [],
});

export const isIncidentId = (id: string) => id.startsWith(INCIDENT_PREFIX);

export const ledgerKey = (factoryId: string | null | undefined) =>
  `${LEDGER_PREFIX}${factoryId || "no-factory"}`;

const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : [];

const newest = (ids: readonly string[]) => ids.slice(-LEDGER_SEEN_LIMIT);

export function parseLedger(value: unknown): NotificationLedger {
  if (Array.isArray(value)) {
    // The older form: one list of every id, incidents included.
    const ids = texts(value);
    return {
      seen: newest(ids.filter((id) => !isIncidentId(id))),
      activeIncidentReceipts: ids.filter(isIncidentId),
      activeIncidentSubmitting: [],
    };
  }
  if (!isRecord(value)) return EMPTY_LEDGER;
  return {
    seen: newest(texts(value.seen)),
    activeIncidentReceipts: texts(value.activeIncidentReceipts),
    activeIncidentSubmitting: texts(value.activeIncidentSubmitting),
  };
}

export function loadLedger(factoryId: string | null | undefined): NotificationLedger {
  return parseLedger(readStoredJson<unknown>(ledgerKey(factoryId), null, { accept: isAny }));
}

function isAny(value: unknown): value is unknown {
  return value !== undefined;
}

/** Whether the ledger was stored; only an incident send depends on the answer. */
export function storeLedger(
  factoryId: string | null | undefined,
  ledger: NotificationLedger,
): boolean {
  return writeStoredJson(ledgerKey(factoryId), ledger);
}

export function hasHandled(ledger: NotificationLedger, id: string): boolean {
  return isIncidentId(id)
    ? ledger.activeIncidentReceipts.includes(id) || ledger.activeIncidentSubmitting.includes(id)
    : ledger.seen.includes(id);
}

const withId = (ids: readonly string[], id: string) => (ids.includes(id) ? ids : [...ids, id]);
const withoutId = (ids: readonly string[], id: string) => ids.filter((entry) => entry !== id);

/** Plain ids into `seen` (the newest 400), incident ids into the receipts. */
export function recordSeen(ledger: NotificationLedger, id: string): NotificationLedger {
  if (isIncidentId(id))
    return { ...ledger, activeIncidentReceipts: withId(ledger.activeIncidentReceipts, id) };
  return { ...ledger, seen: newest(withId(ledger.seen, id)) };
}

export function beginSubmitting(ledger: NotificationLedger, id: string): NotificationLedger {
  return { ...ledger, activeIncidentSubmitting: withId(ledger.activeIncidentSubmitting, id) };
}

export type SendOutcome = "pre_send" | "accepted" | "uncertain";

/** What an incident's send answer does to its record: "uncertain" stays submitting for good. */
export function settleSubmitting(
  ledger: NotificationLedger,
  id: string,
  outcome: SendOutcome,
): NotificationLedger {
  if (outcome === "uncertain") return ledger;
  const submitting = withoutId(ledger.activeIncidentSubmitting, id);
  if (outcome === "pre_send") return { ...ledger, activeIncidentSubmitting: submitting };
  return {
    ...ledger,
    activeIncidentSubmitting: submitting,
    activeIncidentReceipts: withId(ledger.activeIncidentReceipts, id),
  };
}

export function cancelSubmitting(ledger: NotificationLedger, id: string): NotificationLedger {
  return { ...ledger, activeIncidentSubmitting: withoutId(ledger.activeIncidentSubmitting, id) };
}
