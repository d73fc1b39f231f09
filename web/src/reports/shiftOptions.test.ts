import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clearPerUserCaches } from "../runtime/perUserCaches";
import { ReportError } from "./reportTypes";
import {
  clearReportShiftOptionsCache,
  loadReportShiftOptions,
  prefetchReportShiftOptions,
  SHIFT_OPTIONS_CACHE_MAX,
  SHIFT_OPTIONS_FRESH_MS,
} from "./shiftOptions";

const fake = vi.hoisted(() => ({
  auth: { currentUser: { uid: "u1", getIdToken: async () => "token-1" } },
}));
vi.mock("../runtime/cloud", () => ({ cloudHandles: { auth: fake.auth } }));

const OCCURRENCES = [
  { start_ms: 1_000, end_ms: 2_000, shift_index: 0, timing_label: "A (06:00–14:00)" },
  { start_ms: 2_000, end_ms: 3_000, shift_index: 1, shift_name: "Evening" },
  { start_ms: 3_000, end_ms: 4_000, shift_index: 2 },
  { start_ms: 5_000, end_ms: 5_000, shift_index: 0 },
  { start_ms: "1", end_ms: 9_000, shift_index: 0 },
  { start_ms: 1_000, end_ms: 9_000 },
  null,
];

let answer: () => Response;
let fetchMock: ReturnType<typeof vi.fn>;
/** An answer held back until released, to look at a request while it is in flight. */
let held: (() => void)[];

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000, toFake: ["Date"] });
  clearReportShiftOptionsCache();
  held = [];
  answer = () => new Response(JSON.stringify({ occurrences: OCCURRENCES }));
  fetchMock = vi.fn(async () => answer());
  vi.stubGlobal("fetch", fetchMock);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function holdAnswer() {
  fetchMock.mockImplementationOnce(
    () => new Promise<Response>((resolve) => held.push(() => resolve(answer()))),
  );
}
/** Waits for the one request in flight to reach the fake fetch, then answers it. */
async function releaseHeld() {
  await vi.waitFor(() => expect(held).toHaveLength(1));
  held.splice(0).forEach((release) => release());
}

describe("loadReportShiftOptions", () => {
  it("reads the occurrences, keeping only whole ones, with their labels", async () => {
    const { shifts } = await loadReportShiftOptions("GW1", "F1", "2026-03-02");
    expect(shifts).toEqual([
      { index: 0, label: "A (06:00–14:00)", startMs: 1_000, endMs: 2_000 },
      { index: 1, label: "Evening", startMs: 2_000, endMs: 3_000 },
      { index: 2, label: "Shift 3", startMs: 3_000, endMs: 4_000 },
    ]);
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit];
    expect(url.endsWith("/reportShiftOptions")).toBe(true);
    expect(JSON.parse(String(init.body))).toEqual({
      gateway_uid: "GW1",
      factory_id: "F1",
      date: "2026-03-02",
    });
  });

  it("an answer without a list of occurrences has no shifts", async () => {
    answer = () => new Response(JSON.stringify({ occurrences: { 0: OCCURRENCES[0] } }));
    expect(await loadReportShiftOptions("GW1", undefined, "2026-03-02")).toEqual({ shifts: [] });
  });

  it("two set-ups asking for the same date within a minute make one request", async () => {
    holdAnswer();
    const first = loadReportShiftOptions("GW1", "F1", "2026-03-02");
    const second = loadReportShiftOptions("GW1", "F1", "2026-03-02");
    await releaseHeld();
    expect(await first).toEqual(await second);
    vi.setSystemTime(Date.now() + SHIFT_OPTIONS_FRESH_MS - 1);
    await loadReportShiftOptions("GW1", "F1", "2026-03-02");
    expect(fetchMock).toHaveBeenCalledTimes(1);
    vi.setSystemTime(Date.now() + 1);
    await loadReportShiftOptions("GW1", "F1", "2026-03-02");
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it.each([
    [{ code: "FORBIDDEN", error: "Not your gateway." }, 403, "FORBIDDEN", "Not your gateway."],
    [{}, 500, "UNKNOWN", "Could not read shifts"],
    [{ ok: false }, 200, "UNKNOWN", "Could not read shifts"],
  ])(
    "a failure %j (HTTP %i) is a report error and is not cached",
    async (body, status, code, message) => {
      answer = () => new Response(JSON.stringify(body), { status });
      const error = await loadReportShiftOptions("GW1", "F1", "2026-03-02").catch(
        (e: unknown) => e,
      );
      expect(error).toBeInstanceOf(ReportError);
      expect([(error as ReportError).code, (error as ReportError).message]).toEqual([
        code,
        message,
      ]);
      answer = () => new Response(JSON.stringify({ occurrences: [] }));
      expect(await loadReportShiftOptions("GW1", "F1", "2026-03-02")).toEqual({ shifts: [] });
      expect(fetchMock).toHaveBeenCalledTimes(2);
    },
  );

  it("a caller's abort ends only its wait; the answer still fills the cache", async () => {
    holdAnswer();
    const controller = new AbortController();
    const stopped = loadReportShiftOptions("GW1", "F1", "2026-03-02", controller.signal);
    controller.abort();
    await expect(stopped).rejects.toMatchObject({ name: "AbortError" });
    await releaseHeld();
    await vi.waitFor(async () =>
      expect((await loadReportShiftOptions("GW1", "F1", "2026-03-02")).shifts).toHaveLength(3),
    );
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it("keeps 64 dates: stale ones go first, then the oldest", async () => {
    const dates = Array.from({ length: SHIFT_OPTIONS_CACHE_MAX + 2 }, (_, n) => `d${n}`);
    await loadReportShiftOptions("GW1", "F1", dates[0]);
    await loadReportShiftOptions("GW1", "F1", dates[1]);
    vi.setSystemTime(Date.now() + SHIFT_OPTIONS_FRESH_MS);
    for (const date of dates.slice(2)) await loadReportShiftOptions("GW1", "F1", date);
    // d0 and d1 were stale and went; d2 is fresh and stays.
    fetchMock.mockClear();
    await loadReportShiftOptions("GW1", "F1", dates[2]);
    expect(fetchMock).not.toHaveBeenCalled();
    await loadReportShiftOptions("GW1", "F1", dates[1]);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    // Storing d1 again overflowed a cache of fresh entries: the oldest, d2, went.
    await loadReportShiftOptions("GW1", "F1", dates[2]);
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });
});

describe("prefetchReportShiftOptions", () => {
  it("warms the cache once and swallows a failure", async () => {
    holdAnswer();
    prefetchReportShiftOptions("GW1", "F1", "2026-03-02");
    prefetchReportShiftOptions("GW1", "F1", "2026-03-02");
    await releaseHeld();
    await vi.waitFor(async () => {
      await loadReportShiftOptions("GW1", "F1", "2026-03-02");
      expect(fetchMock).toHaveBeenCalledTimes(1);
    });
    fetchMock.mockImplementation(async () => new Response("{}", { status: 500 }));
    prefetchReportShiftOptions("GW1", "F1", "2026-03-03");
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(2));
  });
});

describe("at sign-out", () => {
  it("the per-user clearing empties the cache and drops answers still in flight", async () => {
    await loadReportShiftOptions("GW1", "F1", "2026-03-02");
    holdAnswer();
    const late = loadReportShiftOptions("GW1", "F1", "2026-03-03");
    clearPerUserCaches();
    await releaseHeld();
    await late;
    answer = () => new Response(JSON.stringify({ occurrences: [] }));
    expect(await loadReportShiftOptions("GW1", "F1", "2026-03-02")).toEqual({ shifts: [] });
    expect(await loadReportShiftOptions("GW1", "F1", "2026-03-03")).toEqual({ shifts: [] });
    expect(fetchMock).toHaveBeenCalledTimes(4);
  });
});
