import { describe, expect, it, vi } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { machineHistoryOf } from "../../testing/machineHistory";
import type { MachineHistory } from "../../history/useMachineHistory";
import type { RollRow } from "../../production/rollEvents";
import type { ModalRequest } from "../useWorkspaceUiState";
import { MINUTE_MS } from "../../runtime/time";
import { buildModalModel, RECORDS_ERROR } from "./modalModel";
import {
  HISTORY_DIALOG_BUILDERS,
  historyDialogData,
  historyRecordsOf,
  type HistoryDialogSources,
} from "./historyDialogBodies";

const NOW = Date.UTC(2026, 1, 5, 8, 0);
const machine = liveMachine({
  gatewayUid: "GW1",
  nodeId: "N1",
  machineName: "A-07",
  lastUpdate: NOW,
});
const observation = { onsetMs: NOW - 5 * MINUTE_MS } as never;

function sources(over: Partial<HistoryDialogSources> = {}): HistoryDialogSources {
  return {
    popup: {
      window: { preset: "current", shift: null },
      previousPending: false,
      chooseTab: vi.fn(),
      reset: vi.fn(),
    },
    machine,
    currentShift: undefined,
    nowMs: NOW,
    detail: machineHistoryOf({ live: true }),
    popupDetail: machineHistoryOf(),
    link: undefined,
    facts: { observations: [observation], panelRestarted: false },
    ...over,
  };
}

const open = (request: ModalRequest, data = historyDialogData(sources())) =>
  buildModalModel(request, {
    builders: HISTORY_DIALOG_BUILDERS,
    records: historyRecordsOf(request, data),
    data: { history: data },
  });

const finishedRoll: RollRow = {
  n: 1,
  startedMs: NOW - 60 * MINUTE_MS,
  endedMs: NOW - 20 * MINUTE_MS,
  counter: 500,
  set: 500,
  complete: true,
};

describe("history dialog bodies", () => {
  it("show the running shift from the running history with the machine page's facts", () => {
    const detail = machineHistoryOf({ live: true });
    const data = historyDialogData(sources({ detail }));
    expect(data.context).toMatchObject({ tab: "current", live: true, windowEndMs: NOW });
    expect(data.history).toBe(detail);
    expect(data.facts.observations).toHaveLength(1);
  });

  it("show a picked shift from the pop-up's own history, without the running shift's facts", () => {
    const popupDetail = machineHistoryOf();
    const shift = {
      index: 1,
      label: "Shift B",
      date: "2026-02-04",
      startMs: 0,
      endMs: 480 * MINUTE_MS,
    };
    const data = historyDialogData(
      sources({
        popup: { ...sources().popup, window: { preset: "previous", shift } },
        popupDetail,
        facts: { observations: [observation], panelRestarted: true },
      }),
    );
    expect(data.history).toBe(popupDetail);
    expect(data.context).toMatchObject({
      tab: "previous",
      live: false,
      windowLabel: "Shift B · 2026-02-04",
      windowStartMs: 0,
      windowEndMs: 480 * MINUTE_MS,
    });
    expect(data.facts).toEqual({ observations: [], panelRestarted: false });
  });

  it("mark the previous tab busy while its window is looked up", () => {
    const data = historyDialogData(
      sources({ popup: { ...sources().popup, previousPending: true } }),
    );
    const model = open({ kind: "rolls" }, data);
    expect(model.tabs.map((tab) => [tab.label, tab.pending])).toEqual([
      ["Current shift", false],
      ["Loading previous shift…", true],
      ["Date + shift", false],
    ]);
  });

  const loading: Partial<MachineHistory> = { ready: false, loading: true, breakdownPending: true };
  it.each<[string, ModalRequest, Partial<MachineHistory>, boolean, boolean]>([
    [
      "a reason while its episodes load",
      { kind: "reason", key: "gate", label: "Gate" },
      loading,
      true,
      false,
    ],
    [
      "a reason whose breakdown failed",
      { kind: "reason", key: "gate", label: "Gate" },
      { ready: false, breakdownFailed: true },
      false,
      true,
    ],
    [
      "offline, which lists the minute history, not the breakdown",
      { kind: "reason", key: "offline", label: "Offline" },
      { ready: false, breakdownFailed: true },
      false,
      false,
    ],
    [
      "offline while the minute history failed",
      { kind: "reason", key: "offline", label: "Offline" },
      { historyReady: false, historyFailed: true },
      false,
      true,
    ],
    [
      "rolls while they load",
      { kind: "rolls" },
      { rollsReady: false, historyPending: true },
      true,
      false,
    ],
  ])("give the records state of %s", (_, request, change, pending, failed) => {
    const detail = machineHistoryOf({ live: true }, change);
    const model = open(request, historyDialogData(sources({ detail })));
    expect(model).toMatchObject({
      recordsPending: pending,
      recordsFailed: failed,
      recordsError: failed ? RECORDS_ERROR : "",
    });
  });

  it.each([
    ["a panel that restarted", false, false, "—"],
    ["a recording panel whose rolls are not its records", true, false, "—"],
    ["rolls from panel records", false, true, "1"],
  ])("count the rolls of %s", (_, recorder, fromPanel, completed) => {
    const detail = machineHistoryOf(
      { live: true },
      { rolls: [finishedRoll], rollsReady: true, rollsFromPanelRecords: fromPanel },
    );
    const data = historyDialogData(
      sources({
        machine: recorder ? liveMachine({ ...machine, recorder: true }) : machine,
        detail,
        facts: { observations: [], panelRestarted: true },
      }),
    );
    const model = open({ kind: "rolls" }, data);
    expect((model.ledger as { label: string; value: string }[])[0]).toMatchObject({
      label: "COMPLETED",
      value: completed,
    });
  });
});
