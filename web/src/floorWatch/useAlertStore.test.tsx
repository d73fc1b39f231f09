import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { NOW, liveMachine } from "../fleet/fixtures";
import type { LiveMachine } from "../fleet/liveMachine";
import { MINUTE_MS } from "../runtime/time";
import { alertStoreKey, type AlertStoreState } from "./alertStore";
import type { FloorAlert } from "./floorAlertEngine";
import type { ShiftSpan } from "./shiftSummary";
import { useAlertStore, type AlertStoreInput } from "./useAlertStore";

const STEP = 15_000;
const STOP = "unexplained-stop:GW1_N1";
const SETTINGS = {
  speedChangeOn: false,
  speedChangePct: 10,
  unexplainedStopOn: true,
  unexplainedStopMs: 15 * MINUTE_MS,
  slowFaultOn: true,
  slowFaultMs: 15 * MINUTE_MS,
};
const STOPPED = { rpm: 0, state: 0, operatorId: 7 };
const RUNNING = { rpm: 100, state: 1, operatorId: 7 };
const NEEDLE = 4;

type Reading = Partial<LiveMachine> | null;

function inputAt(nowMs: number, reading: Reading, extra: Partial<AlertStoreInput> = {}) {
  const machine =
    reading === null
      ? liveMachine({ lastUpdate: nowMs - 10 * MINUTE_MS })
      : liveMachine({ lastUpdate: nowMs, ...reading });
  return {
    machines: [machine],
    nowMs,
    active: true,
    nameOf: (m: LiveMachine) => m.nodeId,
    scope: "F1",
    settings: SETTINGS,
    listed: () => true,
    shift: null,
    ...extra,
  } satisfies AlertStoreInput;
}

function mount(extra: Partial<AlertStoreInput> = {}) {
  return renderHook((props: AlertStoreInput) => useAlertStore(props), {
    initialProps: inputAt(NOW, STOPPED, extra),
  });
}

type Hook = ReturnType<typeof mount>;

/** One render per floor step, from `fromMin` up to but not including `toMin`. */
function drive(
  hook: Hook,
  fromMin: number,
  toMin: number,
  reading: Reading,
  extra: Partial<AlertStoreInput> = {},
) {
  for (let at = NOW + fromMin * MINUTE_MS; at < NOW + toMin * MINUTE_MS; at += STEP)
    hook.rerender(inputAt(at, reading, extra));
}

const stored = () =>
  JSON.parse(localStorage.getItem(alertStoreKey("F1")) ?? "null") as AlertStoreState | null;

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("useAlertStore", () => {
  it("resolves a stop late when the machine comes back after going offline, and keeps it", () => {
    const hook = mount();
    drive(hook, 0, 16, STOPPED);
    expect(hook.result.current.sources.map((s) => s.id)).toEqual([`${STOP}:${NOW}:1`]);
    expect(stored()?.sources).toHaveLength(1);
    drive(hook, 16, 20, null);
    expect(hook.result.current.resolvedLateAt).toEqual({});
    drive(hook, 20, 21, RUNNING);
    expect(hook.result.current.resolvedLateAt).toEqual({ [STOP]: NOW + 20 * MINUTE_MS });
    expect(hook.result.current.resolvedAt).toEqual({});
    hook.unmount();
    const again = mount();
    expect(again.result.current.resolvedLateAt).toEqual({ [STOP]: NOW + 20 * MINUTE_MS });
    expect(again.result.current.sources).toHaveLength(1);
  });

  it("resolves exactly when the machine is seen running again", () => {
    const hook = mount();
    drive(hook, 0, 16, STOPPED);
    drive(hook, 16, 17, RUNNING);
    expect(hook.result.current.resolvedAt).toEqual({ [STOP]: NOW + 16 * MINUTE_MS });
  });

  it("writes nothing on a step that changes nothing, and keeps the same state", () => {
    const hook = mount();
    drive(hook, 0, 16, STOPPED);
    const before = hook.result.current;
    const writes = vi.spyOn(Storage.prototype, "setItem");
    drive(hook, 16, 20, STOPPED);
    expect(writes).not.toHaveBeenCalled();
    expect(hook.result.current.sources).toBe(before.sources);
  });

  it("runs nothing without a factory or without machines", () => {
    const hook = mount({ active: false });
    drive(hook, 0, 16, STOPPED, { active: false });
    expect(hook.result.current.sources).toEqual([]);
    const empty = mount({ machines: [] });
    for (let at = NOW; at < NOW + 16 * MINUTE_MS; at += STEP)
      empty.rerender({ ...inputAt(at, STOPPED), machines: [] });
    expect(empty.result.current.sources).toEqual([]);
  });

  it("re-opens a group archived before a new occurrence, and keeps decisions across a restart", () => {
    const hook = mount();
    drive(hook, 0, 16, STOPPED);
    act(() => hook.result.current.setArchived(STOP, true));
    expect([...hook.result.current.archived]).toEqual([STOP]);
    expect(stored()?.archivedAt).toEqual({ [STOP]: NOW + 15 * MINUTE_MS + 45_000 });
    act(() => hook.result.current.snooze("other", NOW + 60 * MINUTE_MS));
    expect(mount().result.current.snoozedUntil).toEqual({ other: NOW + 60 * MINUTE_MS });
    // The second step of the same stop is a new line: the group comes back.
    drive(hook, 16, 31, STOPPED);
    expect(hook.result.current.archived.size).toBe(0);
    expect(hook.result.current.sources).toHaveLength(2);
  });

  it("writes the summary when the remembered shift closes, never on the first look", () => {
    const morning: ShiftSpan = {
      startMs: NOW - 60 * MINUTE_MS,
      endMs: NOW + 30 * MINUTE_MS,
      label: "Morning",
    };
    const afternoon: ShiftSpan = {
      startMs: NOW + 30 * MINUTE_MS,
      endMs: NOW + 90 * MINUTE_MS,
      label: "B",
    };
    const hook = mount({ shift: morning });
    drive(hook, 0, 16, STOPPED, { shift: morning });
    drive(hook, 16, 17, STOPPED, { shift: afternoon });
    const [summary] = hook.result.current.sources;
    expect(summary).toMatchObject({
      id: `shift-summary:${morning.startMs}`,
      title: "Morning Shift finished — 1 thing needed you",
      atMs: morning.endMs,
      settled: false,
    });
    // The afternoon closes with nothing in it: no second summary.
    drive(hook, 17, 18, STOPPED, { shift: null });
    expect(hook.result.current.sources[0]).toBe(summary);
    hook.unmount();
  });

  it("closes nothing on the first look, even with stored lines", () => {
    const hook = mount();
    drive(hook, 0, 16, STOPPED);
    hook.unmount();
    const shift: ShiftSpan = { startMs: NOW, endMs: NOW + 16 * MINUTE_MS, label: "Morning" };
    const again = mount({ shift });
    again.rerender(inputAt(NOW + 16 * MINUTE_MS, STOPPED, { shift }));
    expect(again.result.current.sources.map((s) => s.groupKey)).toEqual([STOP]);
  });

  it("merges an enrichment that arrives after later steps into the line with its id", async () => {
    let answer: (value: { detail: string; evidence: string[] }) => void = () => {};
    const enrichSlowFault = vi.fn(
      (_: FloorAlert) => new Promise<{ detail: string; evidence: string[] }>((r) => (answer = r)),
    );
    const faulted = { ...STOPPED, faults: NEEDLE };
    const hook = mount({ enrichSlowFault });
    drive(hook, 0, 16, faulted, { enrichSlowFault });
    drive(hook, 16, 20, faulted, { enrichSlowFault });
    expect(enrichSlowFault).toHaveBeenCalledTimes(1);
    await act(async () => answer({ detail: "Exact.", evidence: ["Exact records: 1 occurrence."] }));
    const line = hook.result.current.sources.find((s) => s.groupKey.startsWith("slow-fault:"));
    expect(line?.body).toBe("Exact.");
    expect(line?.evidence?.at(-1)).toBe("Exact records: 1 occurrence.");
    expect(stored()?.sources.find((s) => s.id === line?.id)?.body).toBe("Exact.");
  });

  it("loads the other factory's store and starts its engine afresh on a change of factory", () => {
    const hook = mount();
    drive(hook, 0, 16, STOPPED);
    hook.rerender(inputAt(NOW + 16 * MINUTE_MS, STOPPED, { scope: "F2" }));
    expect(hook.result.current.sources).toEqual([]);
    // A fresh engine seeds first: the stop already true at the change raises nothing.
    drive(hook, 16, 31, STOPPED, { scope: "F2" });
    expect(hook.result.current.sources).toEqual([]);
    drive(hook, 31, 32, STOPPED, { scope: "F2" });
    expect(hook.result.current.sources.map((s) => s.id)).toEqual([
      `${STOP}:${NOW + 16 * MINUTE_MS}:1`,
    ]);
    hook.rerender(inputAt(NOW + 32 * MINUTE_MS, STOPPED));
    expect(hook.result.current.sources).toHaveLength(1);
  });
});
