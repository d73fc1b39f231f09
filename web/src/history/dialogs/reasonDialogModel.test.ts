import { describe, expect, it } from "vitest";
import { DEFAULT_LINK_STATE } from "../../fleet/linkState";
import { emptyStopBreakdown } from "../stopBreakdown";
import { dialogContext, MINUTE, START } from "./dialogFixtures";
import { reasonDialogModel, type ReasonHistory } from "./reasonDialogModel";

const history = (fields: Partial<ReasonHistory> = {}): ReasonHistory => ({
  breakdown: emptyStopBreakdown(),
  intervalsByKey: {
    needle: [
      { onsetMs: START, resolveMs: START + MINUTE, startKind: "observed", endKind: "resolved" },
    ],
  },
  observations: [],
  presence: "present",
  offlinePeriods: [],
  link: DEFAULT_LINK_STATE,
  reasons: { loading: false, failed: false },
  history: { ready: true, failed: false, loading: false, error: null },
  ...fields,
});

describe("reasonDialogModel", () => {
  it.each([
    ["no_worker", "No Worker", "NO WORKER", true],
    ["offline", "Offline", "OFFLINE", false],
    ["needle", "Needle Detector", "STOP REASON", false],
    ["constructor", "Constructor", "STOP REASON", false],
  ])("opens %s as its own dialog", (key, label, sub, workerPresence) => {
    const model = reasonDialogModel(key, label, dialogContext(), history());
    expect([model.sub, model.isWorkerPresence, model.title]).toEqual([
      sub,
      workerPresence,
      `A-07 / ${label}`,
    ]);
  });

  it("hands each dialog its own load flags and the key's own intervals", () => {
    const loadingReasons = history({ reasons: { loading: true, failed: false } });
    expect(
      reasonDialogModel("needle", "Needle Detector", dialogContext(), loadingReasons).countLine,
    ).toBe("Loading…");
    expect(
      reasonDialogModel("no_worker", "No Worker", dialogContext(), loadingReasons).countLine,
    ).toBe("Loading…");
    expect(reasonDialogModel("offline", "Offline", dialogContext(), loadingReasons).countLine).toBe(
      "",
    );
    const failedHistory = history({
      offlinePeriods: null,
      history: { ready: false, failed: true, loading: false, error: "x" },
    });
    expect(reasonDialogModel("offline", "Offline", dialogContext(), failedHistory).dayHeader).toBe(
      "COULD NOT LOAD",
    );
    expect(
      reasonDialogModel("needle", "Needle Detector", dialogContext(), history()).rows,
    ).toHaveLength(1);
    expect(reasonDialogModel("break", "Break", dialogContext(), history()).rows).toHaveLength(0);
  });
});
