import { afterEach, describe, expect, it } from "vitest";
import {
  EMPTY_LEDGER,
  LEDGER_SEEN_LIMIT,
  beginSubmitting,
  hasHandled,
  ledgerKey,
  loadLedger,
  parseLedger,
  recordSeen,
  settleSubmitting,
  storeLedger,
} from "./notificationLedger";

const plainIds = (count: number) => Array.from({ length: count }, (_, index) => `floor:${index}`);

afterEach(() => localStorage.clear());

describe("notification ledger", () => {
  it("keeps the newest 400 plain ids", () => {
    let ledger = parseLedger({ seen: plainIds(LEDGER_SEEN_LIMIT) });
    ledger = recordSeen(ledger, "floor:new");
    expect(ledger.seen).toHaveLength(LEDGER_SEEN_LIMIT);
    expect(ledger.seen[0]).toBe("floor:1");
    expect(ledger.seen.at(-1)).toBe("floor:new");
    expect(hasHandled(ledger, "floor:0")).toBe(false);
  });

  it("reads the older array form without losing its newest 400 ids or its incidents", () => {
    const older = [...plainIds(450), "sensor-incident:7", 12, null];
    const ledger = parseLedger(older);
    expect(ledger.seen).toEqual(plainIds(450).slice(50));
    expect(ledger.activeIncidentReceipts).toEqual(["sensor-incident:7"]);
    expect(ledger.activeIncidentSubmitting).toEqual([]);
  });

  it("drops entries that are not text and reads other shapes as empty", () => {
    expect(parseLedger({ seen: ["a", 1], activeIncidentReceipts: "x" })).toEqual({
      seen: ["a"],
      activeIncidentReceipts: [],
      activeIncidentSubmitting: [],
    });
    expect(parseLedger("ledger")).toEqual(EMPTY_LEDGER);
    localStorage.setItem(ledgerKey("F1"), "{broken");
    expect(loadLedger("F1")).toEqual(EMPTY_LEDGER);
  });

  it("records an incident in two phases", () => {
    const id = "sensor-incident:9";
    const submitting = beginSubmitting(EMPTY_LEDGER, id);
    expect(hasHandled(submitting, id)).toBe(true);
    expect(settleSubmitting(submitting, id, "accepted")).toEqual({
      seen: [],
      activeIncidentReceipts: [id],
      activeIncidentSubmitting: [],
    });
    expect(hasHandled(settleSubmitting(submitting, id, "pre_send"), id)).toBe(false);
    expect(settleSubmitting(submitting, id, "uncertain").activeIncidentSubmitting).toEqual([id]);
  });

  it("stores per factory, with a key for no factory", () => {
    expect(storeLedger("F1", recordSeen(EMPTY_LEDGER, "floor:1"))).toBe(true);
    expect(loadLedger("F1").seen).toEqual(["floor:1"]);
    expect(loadLedger("F2")).toEqual(EMPTY_LEDGER);
    expect(ledgerKey("")).toBe("zuvo.desktop.notification-ledger.v1:no-factory");
  });
});
