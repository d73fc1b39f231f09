import { describe, expect, it, vi } from "vitest";
import { DEFAULT_SHIFTS, type FactoryShiftConfig } from "../production/shiftConfig";
import { MINUTE_MS } from "../runtime/time";
import { REPORT_CATALOGUE, type ReportCatalogueEntry } from "./reportCatalogue";
import {
  COMPARED_SHIFT_NOT_FINISHED_TEXT,
  NO_SHIFTS_TEXT,
  SHIFT_NOT_FINISHED_TEXT,
  reportFilters,
  reportMachineTargets,
  reportStarters,
  type ReportSetupChoices,
  type ReportStarterContext,
  type ReportStarterDeps,
} from "./reportRequests";
import type { ReportShiftOptions } from "./shiftOptions";
import { ReportCancelled, type ReportDocument, type ReportStage } from "./reportTypes";
import type { ReportRequest } from "./reportWorkflow";

vi.mock("../runtime/cloud", () => ({ cloudHandles: { auth: { currentUser: null } } }));

const catalogue = (reportType: string): ReportCatalogueEntry =>
  REPORT_CATALOGUE.find((entry) => entry.reportType === reportType)!;
const OVERALL = catalogue("overall");
const COMPARISON = catalogue("shift_comparison");
const LIVE = catalogue("live");

const CONFIG: FactoryShiftConfig = {
  shifts: DEFAULT_SHIFTS.map((shift) => ({ ...shift })),
  timezone: "Asia/Kolkata",
  timezoneRequired: false,
  noShiftPeriods: [],
};
// Shift A of 2026-03-02 runs 06:00–14:00 in Kolkata: 00:30–08:30 UTC.
const A_START = Date.parse("2026-03-02T00:30:00Z");
const A_END = Date.parse("2026-03-02T08:30:00Z");

const choices = (overrides: Partial<ReportSetupChoices> = {}): ReportSetupChoices => ({
  date: "2026-03-02",
  shiftIndex: 0,
  dateA: "2026-03-01",
  shiftIndexA: 0,
  dateB: "2026-03-02",
  shiftIndexB: 0,
  machineKeys: [],
  includeXlsx: false,
  includePdf: true,
  windowKind: "shift",
  ...overrides,
});

const PDF: ReportDocument = {
  filename: "r.pdf",
  bytes: new Uint8Array([1]),
  format: "pdf",
  xlsxId: null,
};

interface Fixture {
  nowMs?: number;
  shiftConfig?: FactoryShiftConfig | null;
  gateways?: string[];
  listed?: (date: string) => Promise<ReportShiftOptions>;
  /** The workflow keeps the report it holds and begins nothing. */
  keepsAnother?: boolean;
}

function setup(fixture: Fixture = {}) {
  const requests: ReportRequest[] = [];
  const loadShiftOptions = vi.fn<ReportStarterDeps["loadShiftOptions"]>(
    (_gateway, _factory, date) => fixture.listed?.(date) ?? Promise.resolve({ shifts: [] }),
  );
  const generate = vi.fn<ReportStarterDeps["generate"]>(async () => PDF);
  const context: ReportStarterContext = {
    factoryId: "F1",
    gateways: fixture.gateways ?? ["G1", "G2"],
    shiftConfig: fixture.shiftConfig === undefined ? CONFIG : fixture.shiftConfig,
    serverNow: () => fixture.nowMs ?? A_END + 60 * MINUTE_MS,
    start: (request) => {
      requests.push(request);
      return fixture.keepsAnother !== true;
    },
  };
  const starters = reportStarters(context, { loadShiftOptions, generate });
  const stages: ReportStage[] = [];
  const prepare = (signal = new AbortController().signal) =>
    requests[0]!.prepare(signal, (stage) => stages.push(stage));
  return { ...starters, requests, loadShiftOptions, generate, prepare, stages };
}

const sentFilters = (generate: ReturnType<typeof setup>["generate"]) =>
  generate.mock.calls[0]![3] as Record<string, unknown>;

describe("report machine targets", () => {
  it.each([
    [["G1_7", "mch:r5"], ["G1"], ["G1__7", "7", "r5"]],
    [
      ["G1_7", "G2_3", "G1_7", "G1_9"],
      ["G1", "G2"],
      ["G1__7", "G2__3", "G1__9", "7", "3", "9"],
    ],
    [["G1_a_b"], ["G1"], ["G1__a_b", "a_b"]],
    [["nounderscore", "_7", "G1_", "mch:"], [], []],
  ])("%j gives gateways %j and machines %j", (keys, gateways, slaveUids) => {
    expect(reportMachineTargets(keys)).toEqual({ gateways, slaveUids });
  });
});

describe("report filters", () => {
  it("keep their keys in order for a comparison with both windows", () => {
    const filters = reportFilters(
      COMPARISON,
      choices({ machineKeys: ["G2_4"], includeXlsx: true }),
      ["G1", "G2"],
      "Asia/Kolkata",
      { a: { startMs: 1, endMs: 2, finished: true }, b: { startMs: 3, endMs: 4, finished: true } },
    );
    expect(Object.keys(filters)).toEqual([
      "mode",
      "date",
      "shift_index",
      "report_by",
      "slave_uids",
      "gateway_uids",
      "date_a",
      "shift_index_a",
      "date_b",
      "shift_index_b",
      "shift_start_ms_a",
      "shift_end_ms_a",
      "shift_start_ms_b",
      "shift_end_ms_b",
      "format",
      "include_xlsx",
      "timezone",
    ]);
  });

  it("end with the window of a date-and-shift report", () => {
    const filters = reportFilters(OVERALL, choices(), ["G1"], "Asia/Kolkata", {
      main: { startMs: 1, endMs: 2, finished: true },
    });
    expect(filters).toEqual({
      mode: "date_shift",
      date: "2026-03-02",
      shift_index: 0,
      report_by: "gateway",
      gateway_uids: ["G1"],
      format: "pdf",
      timezone: "Asia/Kolkata",
      shift_start_ms: 1,
      shift_end_ms: 2,
    });
    expect(Object.keys(filters).slice(-3)).toEqual(["timezone", "shift_start_ms", "shift_end_ms"]);
  });

  it.each([
    [true, { format: "both", include_xlsx: true }],
    [false, { format: "pdf" }],
  ])("with the spreadsheet switch %s send %j", (includeXlsx, expected) => {
    const filters = reportFilters(LIVE, choices({ includeXlsx }), ["G1"], undefined, {});
    expect({ format: filters.format, include_xlsx: filters.include_xlsx }).toEqual({
      include_xlsx: undefined,
      ...expected,
    });
    expect("include_xlsx" in filters).toBe(includeXlsx);
    expect("timezone" in filters).toBe(false);
  });
});

describe("onGenerateReport", () => {
  it("asks the first picked gateway for picked machines", async () => {
    const run = setup({
      listed: async () => ({
        shifts: [{ index: 0, label: "A Shift", startMs: A_START, endMs: A_END }],
      }),
    });
    run.onGenerateReport(OVERALL, choices({ machineKeys: ["mch:r5", "G2_7", "G1_3"] }));
    expect(run.requests[0]).toMatchObject({
      name: "Overall Report",
      scope: "2026-03-02 · A Shift",
      gatewayUid: "G2",
      factoryId: "F1",
    });
    await expect(run.prepare()).resolves.toBe(PDF);
    expect(run.loadShiftOptions).toHaveBeenCalledWith(
      "G2",
      "F1",
      "2026-03-02",
      expect.any(AbortSignal),
    );
    expect(run.generate.mock.calls[0]!.slice(0, 3)).toEqual(["G2", "overall", "F1"]);
    expect(sentFilters(run.generate)).toMatchObject({
      report_by: "machines",
      slave_uids: ["G2__7", "G1__3", "7", "3", "r5"],
      gateway_uids: ["G2", "G1"],
      shift_start_ms: A_START,
      shift_end_ms: A_END,
    });
    expect(run.stages).toEqual([{ kind: "requested" }]);
  });

  it("covers every gateway and asks the first when no machine is picked", async () => {
    const run = setup();
    run.onGenerateReport(LIVE, choices());
    expect(run.requests[0]).toMatchObject({
      scope: "Current capture at generation time",
      gatewayUid: "G1",
    });
    await run.prepare();
    expect(run.loadShiftOptions).not.toHaveBeenCalled();
    expect(sentFilters(run.generate)).toMatchObject({
      mode: "live",
      report_by: "gateway",
      gateway_uids: ["G1", "G2"],
    });
  });

  it("does nothing without a gateway", () => {
    const run = setup({ gateways: [] });
    run.onGenerateReport(LIVE, choices({ machineKeys: ["mch:r5"] }));
    expect(run.requests).toEqual([]);
  });

  it.each([
    [
      "2 minutes after the end, not yet listed",
      2,
      { shift_start_ms: A_START, shift_end_ms: A_END },
    ],
    ["10 minutes after the end, still not listed", 10, SHIFT_NOT_FINISHED_TEXT],
  ])("a shift %s", async (_name, minutesAfter, expected) => {
    const run = setup({
      nowMs: A_END + minutesAfter * MINUTE_MS,
      listed: async () => ({
        shifts: [
          { index: 2, label: "C Shift", startMs: A_START - 8 * 60 * MINUTE_MS, endMs: A_START },
        ],
      }),
    });
    run.onGenerateReport(OVERALL, choices());
    if (typeof expected === "string") {
      await expect(run.prepare()).rejects.toThrow(expected);
      expect(run.generate).not.toHaveBeenCalled();
    } else {
      await run.prepare();
      expect(sentFilters(run.generate)).toMatchObject(expected);
    }
  });

  it("uses the local window when the cloud cannot be asked, and refuses a running shift", async () => {
    const failing = async () => Promise.reject(new Error("offline"));
    const ended = setup({ listed: failing });
    ended.onGenerateReport(OVERALL, choices());
    await ended.prepare();
    expect(sentFilters(ended.generate)).toMatchObject({ shift_end_ms: A_END });

    const running = setup({ listed: failing, nowMs: A_END - MINUTE_MS });
    running.onGenerateReport(OVERALL, choices());
    await expect(running.prepare()).rejects.toThrow(SHIFT_NOT_FINISHED_TEXT);
  });

  it("resolves both sides of a comparison and refuses when one is unfinished", async () => {
    const done = setup();
    done.onGenerateReport(COMPARISON, choices());
    expect(done.requests[0]!.scope).toBe("2026-03-01 · A Shift compared with 2026-03-02 · A Shift");
    await done.prepare();
    expect(done.loadShiftOptions.mock.calls.map((call) => call[2])).toEqual([
      "2026-03-01",
      "2026-03-02",
    ]);
    expect(sentFilters(done.generate)).toMatchObject({
      shift_start_ms_a: A_START - 24 * 60 * MINUTE_MS,
      shift_end_ms_b: A_END,
    });

    const early = setup({ nowMs: A_END - MINUTE_MS });
    early.onGenerateReport(COMPARISON, choices());
    await expect(early.prepare()).rejects.toThrow(COMPARED_SHIFT_NOT_FINISHED_TEXT);
  });

  it.each([null, { ...CONFIG, shifts: [] }])(
    "fails a date-and-shift report without shifts (%j)",
    async (shiftConfig) => {
      const run = setup({ shiftConfig });
      run.onGenerateReport(OVERALL, choices());
      await expect(run.prepare()).rejects.toThrow(NO_SHIFTS_TEXT);
    },
  );

  it("stops with a cancellation when aborted during the shift lookup", async () => {
    const controller = new AbortController();
    const run = setup({
      listed: () => {
        controller.abort();
        return Promise.reject(new DOMException("aborted", "AbortError"));
      },
    });
    run.onGenerateReport(OVERALL, choices());
    await expect(run.prepare(controller.signal)).rejects.toBeInstanceOf(ReportCancelled);
    expect(run.generate).not.toHaveBeenCalled();
  });
});

describe("onGenerateOrderReport", () => {
  it("asks the order's gateway for its summary sheet", async () => {
    const run = setup();
    run.onGenerateOrderReport({ id: "o1", name: "Blue jersey", gatewayUid: "G9" });
    expect(run.requests[0]).toMatchObject({
      name: "Order Summary",
      scope: "Blue jersey",
      includeXlsx: false,
      gatewayUid: "G9",
    });
    expect(run.requests[0]!.stem).toBeUndefined();
    await run.prepare();
    expect(run.stages).toEqual([{ kind: "requested" }]);
    expect(run.generate.mock.calls[0]!.slice(0, 4)).toEqual([
      "G9",
      "order_summary",
      "F1",
      { order_id: "o1", format: "pdf" },
    ]);
  });

  const BLUE = { id: "o1", name: "Blue jersey", gatewayUid: "G9" };
  it.each<[string, (answer: { ok: (d: ReportDocument) => void; fail: () => void }) => void]>([
    ["fetched", (answer) => answer.ok(PDF)],
    ["failed", (answer) => answer.fail()],
  ])("settles once the sheet has %s", async (_, finish) => {
    const run = setup();
    let answer = { ok: (_d: ReportDocument) => {}, fail: () => {} };
    run.generate.mockImplementation(
      () =>
        new Promise((resolve, reject) => {
          answer = { ok: resolve, fail: () => reject(new Error("The gateway did not answer.")) };
        }),
    );
    let settled = false;
    void run.onGenerateOrderReport(BLUE).then(() => (settled = true));
    const fetching = run.prepare().catch(() => null);
    await Promise.resolve();
    expect(settled).toBe(false);
    finish(answer);
    await fetching;
    await vi.waitFor(() => expect(settled).toBe(true));
  });

  it("settles at once when the workflow keeps the report it holds", async () => {
    const run = setup({ keepsAnother: true });
    await run.onGenerateOrderReport(BLUE);
    expect(run.generate).not.toHaveBeenCalled();
  });
});
