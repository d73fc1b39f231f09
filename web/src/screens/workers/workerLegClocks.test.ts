// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { HistoryPoint } from "../../fleet/historyPoint";
import { HistoryReadError } from "../../history/historyClient";
import { MINUTE_MS } from "../../runtime/time";
import type { WorkerDayLeg } from "./workerDayLegs";
import { beatOf, legRead, LegClockStore, type LegRead } from "./workerLegClocks";

const H = 60 * MINUTE_MS;
const NOW = Date.UTC(2026, 1, 6, 12, 7) + 30_000;
const NOW_MIN = NOW - 30_000;

const leg = (startMs: number, endMs: number, running = false): WorkerDayLeg => ({
  id: `GW1_N1|${startMs}`,
  gatewayUid: "GW1",
  nodeId: "N1",
  sessionStartMs: startMs,
  sessionEndMs: endMs,
  ...(running ? { endsAtNow: true as const } : {}),
});

/** One row a minute, running, over [from, to]. */
const rows = (fromMs: number, toMs: number): HistoryPoint[] => {
  const out: HistoryPoint[] = [];
  for (let ts = Math.ceil(fromMs / MINUTE_MS) * MINUTE_MS; ts <= toMs; ts += MINUTE_MS)
    out.push({ ts, rpm: 30 });
  return out;
};

describe("legRead", () => {
  it.each([
    [4 * H, 15 * MINUTE_MS],
    [12 * H, 30 * MINUTE_MS],
    [23 * H, 30 * MINUTE_MS],
    [24 * H, 60 * MINUTE_MS],
  ])("beats a running leg of %d ms every %d ms", (length, beat) => {
    expect(beatOf(length)).toBe(beat);
  });

  it("ends a 30-hour running leg's head 2 minutes before the last hour boundary", () => {
    const read = legRead(leg(NOW_MIN - 30 * H, NOW_MIN, true), NOW)!;
    const boundary = Date.UTC(2026, 1, 6, 12, 0);
    expect(read).toMatchObject({
      running: true,
      beatMs: 60 * MINUTE_MS,
      fromMs: NOW_MIN - 30 * H,
      toMs: NOW_MIN,
      headEndMs: boundary - 2 * MINUTE_MS,
    });
    expect(read.readKey).toBe(`GW1|N1|${read.fromMs}|${boundary - 2 * MINUTE_MS}|${NOW_MIN}`);
    expect(read.beatKey).toBe(`GW1|N1|${read.fromMs}|${boundary - 2 * MINUTE_MS}`);
  });

  it("reads a closed leg over its last 48 hours, and skips one under two minutes", () => {
    const long = legRead(leg(NOW_MIN - 60 * H, NOW_MIN - H), NOW)!;
    expect(long).toMatchObject({ fromMs: NOW_MIN - 49 * H, toMs: NOW_MIN - H, running: false });
    expect(
      legRead(leg(NOW_MIN - 10 * MINUTE_MS, NOW_MIN - 10 * MINUTE_MS + 90_000), NOW),
    ).toBeNull();
  });
});

describe("LegClockStore", () => {
  const running = leg(NOW_MIN - 3 * H, NOW_MIN, true);
  const readAt = (clockMs: number): LegRead =>
    legRead({ ...running, sessionEndMs: Math.floor(clockMs / MINUTE_MS) * MINUTE_MS }, clockMs)!;

  it("re-reads a running leg only after its head, and counts the head's rows", () => {
    const store = new LegClockStore();
    const first = readAt(NOW);
    const [whole] = store.pending([first]);
    expect(whole.request).toMatchObject({ startMs: first.fromMs, endMs: first.toMs });
    store.answer(whole, { rows: rows(first.fromMs, first.toMs) });
    expect(store.pending([first])).toEqual([]);
    expect(store.clockOf(running, first)).toMatchObject({ loading: false, hasSamples: true });

    const next = readAt(NOW + MINUTE_MS);
    const [tail] = store.pending([next]);
    expect(tail.request).toMatchObject({ startMs: first.headEndMs! + 1, endMs: next.toMs });
    // The head's rows and the tail's make the clock; the rows past the head are read again.
    store.answer(tail, { rows: rows(first.headEndMs! + 1, next.toMs) });
    const clock = store.clockOf(running, next);
    expect(clock.clocks?.runMs).toBe(next.toMs - Math.ceil(next.fromMs / MINUTE_MS) * MINUTE_MS);
  });

  it("shows a tail error for its own read only, and a beat error for its whole beat", () => {
    const store = new LegClockStore();
    const first = readAt(NOW);
    const [whole] = store.pending([first]);
    store.answer(whole, { rows: rows(first.fromMs, first.toMs) });
    const next = readAt(NOW + MINUTE_MS);
    const [tail] = store.pending([next]);
    store.answer(tail, { error: new HistoryReadError("Gateway offline") });
    expect(store.clockOf(running, next)).toMatchObject({
      error: "Gateway offline",
      loading: false,
    });
    const later = readAt(NOW + 2 * MINUTE_MS);
    expect(store.errorOf(later)).toBeNull();
    expect(store.pending([later])).toHaveLength(1);

    const fresh = new LegClockStore();
    const [noHead] = fresh.pending([first]);
    fresh.answer(noHead, { error: new Error("") });
    // Without a head the failure holds for the beat: no re-read each minute.
    expect(fresh.errorOf(readAt(NOW + MINUTE_MS))).toBe("Could not read this machine's history");
    expect(fresh.pending([readAt(NOW + MINUTE_MS)])).toEqual([]);
    const nextBeat = readAt(Date.UTC(2026, 1, 6, 12, 16));
    expect(nextBeat.beatKey).not.toBe(first.beatKey);
    expect(fresh.errorOf(nextBeat)).toBeNull();
    fresh.reopen();
    expect(fresh.errorOf(readAt(NOW + MINUTE_MS))).toBeNull();
  });

  it("reads off the last head after a failed beat read while it is one beat old", () => {
    const store = new LegClockStore();
    const before = readAt(Date.UTC(2026, 1, 6, 12, 14));
    const [whole] = store.pending([before]);
    store.answer(whole, { rows: rows(before.fromMs, before.toMs) });
    const after = readAt(Date.UTC(2026, 1, 6, 12, 16));
    expect(after.headEndMs).toBe(before.headEndMs! + 15 * MINUTE_MS);
    const [beat] = store.pending([after]);
    expect(beat.head).toBeNull();
    store.answer(beat, { error: new Error("busy") });
    const minuteOn = readAt(Date.UTC(2026, 1, 6, 12, 17));
    const [tail] = store.pending([minuteOn]);
    expect(tail.request.startMs).toBe(before.headEndMs! + 1);
    // The beat error was another read's, and a head serves this one.
    expect(store.errorOf(minuteOn)).toBeNull();
  });

  it("leaves a newer batch's result to the newer batch", () => {
    const store = new LegClockStore();
    const first = readAt(NOW);
    const [old] = store.pending([first]);
    const next = readAt(NOW + MINUTE_MS);
    const [fresh] = store.pending([next]);
    store.answer(fresh, { rows: rows(next.fromMs, next.toMs) });
    store.answer(old, { rows: [] });
    expect(store.clockOf(running, next)).toMatchObject({ hasSamples: true, loading: false });
  });
});
