import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { HistoryPoint } from "../../fleet/historyPoint";
import type { HistoryPiece, HistoryReaders } from "../../history/historyClient";
import { MINUTE_MS } from "../../runtime/time";
import type { WorkerDayLeg } from "./workerDayLegs";
import { batchedLegReader } from "./workerLegClocks";
import { useWorkerSessionClocks, type SessionClockOptions } from "./useWorkerSessionClocks";

const H = 60 * MINUTE_MS;
const START = Date.UTC(2026, 1, 6, 6, 0);
const NOW = Date.UTC(2026, 1, 6, 12, 3);

const leg = (node: string, fromMs: number, toMs: number, running = false): WorkerDayLeg => ({
  id: `GW1_${node}|${fromMs}`,
  gatewayUid: "GW1",
  nodeId: node,
  sessionStartMs: fromMs,
  sessionEndMs: toMs,
  ...(running ? { endsAtNow: true as const } : {}),
});

/** 14 closed stretches of 20 minutes, one per machine, and two still running. */
function dayAt(nowMs: number): WorkerDayLeg[] {
  const closed = Array.from({ length: 14 }, (_, i) =>
    leg(`N${i}`, START + i * 20 * MINUTE_MS, START + i * 20 * MINUTE_MS + 20 * MINUTE_MS),
  );
  return [...closed, leg("R1", START, nowMs, true), leg("R2", START + H, nowMs, true)];
}

/** Minute rows for any machine; every read is recorded, and how many were out at once. */
function fakeCloud() {
  const calls: { node: string; piece: HistoryPiece }[] = [];
  const held: (() => void)[] = [];
  let out = 0;
  let most = 0;
  let hold = false;
  const readers: HistoryReaders<HistoryPoint> = {
    machine: async (_gateway, node, piece) => {
      calls.push({ node, piece });
      out += 1;
      most = Math.max(most, out);
      await new Promise<void>((resolve) => (hold ? held.push(resolve) : setTimeout(resolve, 1)));
      out -= 1;
      if (node === "N3") throw new Error("Gateway offline");
      const rows: HistoryPoint[] = [];
      for (
        let ts = Math.ceil(piece.startMs / MINUTE_MS) * MINUTE_MS;
        ts <= piece.endMs;
        ts += MINUTE_MS
      )
        rows.push({ ts, rpm: 30 });
      return rows;
    },
    gateway: async () => null,
    tsOf: (row) => row.ts,
  };
  return {
    read: batchedLegReader(readers),
    calls,
    most: () => most,
    holdAnswers: () => (hold = true),
    release: () => held.splice(0).forEach((resolve) => resolve()),
  };
}

interface Props extends Omit<SessionClockOptions, "read"> {
  legs: WorkerDayLeg[];
}

function mount(cloud: ReturnType<typeof fakeCloud>, over: Partial<Props> = {}) {
  const initial: Props = { legs: dayAt(NOW), active: true, nowMs: NOW, factoryId: "F1", ...over };
  return renderHook(
    (p: Props) =>
      useWorkerSessionClocks(p.legs, {
        active: p.active,
        nowMs: p.nowMs,
        factoryId: p.factoryId,
        read: cloud.read,
      }),
    { initialProps: initial },
  );
}

describe("useWorkerSessionClocks", () => {
  it("reads a day of 16 legs four at a time, then each minute only the running legs' tails", async () => {
    const cloud = fakeCloud();
    const hook = mount(cloud);
    await waitFor(() => expect(hook.result.current.loading).toBe(false));
    expect(cloud.calls).toHaveLength(16);
    expect(cloud.most()).toBeLessThanOrEqual(4);
    expect(hook.result.current.byId.get(`GW1_N3|${START + 60 * MINUTE_MS}`)?.error).toBe(
      "Gateway offline",
    );
    expect(hook.result.current.byId.get(`GW1_N0|${START}`)?.clocks?.runMs).toBe(20 * MINUTE_MS);

    for (let minute = 1; minute <= 10; minute += 1) {
      const nowMs = NOW + minute * MINUTE_MS;
      hook.rerender({ legs: dayAt(nowMs), active: true, nowMs, factoryId: "F1" });
      await waitFor(() => expect(cloud.calls).toHaveLength(16 + 2 * minute));
    }
    // 12:03 to 12:13 crosses the 12:00 beat of neither leg again, so every re-read is a tail.
    const tails = cloud.calls.slice(16);
    expect(tails.every((c) => c.node === "R1" || c.node === "R2")).toBe(true);
    expect(tails.every((c) => c.piece.endMs - c.piece.startMs < 20 * MINUTE_MS)).toBe(true);
    await waitFor(() => expect(hook.result.current.loading).toBe(false));
    const r1 = hook.result.current.byId.get(`GW1_R1|${START}`);
    expect(r1?.clocks?.runMs).toBe(NOW + 10 * MINUTE_MS - START);
  });

  it("drops answers that arrive after the dialog closed or the factory changed", async () => {
    const cloud = fakeCloud();
    cloud.holdAnswers();
    const legs = dayAt(NOW).slice(0, 2);
    const hook = mount(cloud, { legs });
    await waitFor(() => expect(cloud.calls).toHaveLength(2));
    hook.rerender({ legs, active: false, nowMs: NOW, factoryId: "F1" });
    await act(async () => cloud.release());
    expect(hook.result.current.byId.get(legs[0].id)).toMatchObject({ clocks: null, loading: true });

    // Opening again reads afresh; a factory change drops that read too.
    hook.rerender({ legs, active: true, nowMs: NOW, factoryId: "F1" });
    await waitFor(() => expect(cloud.calls).toHaveLength(4));
    hook.rerender({ legs, active: true, nowMs: NOW, factoryId: "F2" });
    await waitFor(() => expect(cloud.calls).toHaveLength(6));
    await act(async () => cloud.release());
    await waitFor(() => expect(hook.result.current.loading).toBe(false));
    expect(hook.result.current.byId.get(legs[0].id)?.clocks?.runMs).toBe(20 * MINUTE_MS);
  });
});
