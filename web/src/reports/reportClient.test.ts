import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_SHIFTS, type FactoryShiftConfig } from "../production/shiftConfig";
import { setFactoryTimeZone } from "../runtime/time";
import {
  fetchReportExcelCopy,
  fetchReportFile,
  generateReport,
  pollReportJob,
  REPORT_JOB_POLL_MS,
  REPORT_JOB_WAIT_LIMIT_MS,
  ReportCancelled,
  ReportError,
  shiftJustEnded,
  streamReportBytes,
  validateReportBytes,
  type ReportJobRef,
  type ReportStage,
} from "./reportClient";

const fake = vi.hoisted(() => ({
  auth: { currentUser: { uid: "u1", getIdToken: async () => "token-1" } },
}));
vi.mock("../runtime/cloud", () => ({ cloudHandles: { auth: fake.auth } }));

const PDF_TYPE = "application/pdf";
const XLSX_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

function fileBytes(signature: number[], size: number): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(size).fill(0x20);
  bytes.set(signature.slice(0, size));
  return bytes;
}
const pdf = (size: number) => fileBytes([...new TextEncoder().encode("%PDF-1.7")], size);
const zip = (size: number) => fileBytes([80, 75, 3, 4], size);

function fileReply(
  bytes: Uint8Array<ArrayBuffer>,
  headers: Record<string, string> = {},
  status = 200,
) {
  return new Response(bytes, { status, headers: { "Content-Type": PDF_TYPE, ...headers } });
}
const jsonReply = (status: number, body: unknown) =>
  new Response(typeof body === "string" ? body : JSON.stringify(body), { status });

type Handler = (body: Record<string, unknown>) => Response | Promise<Response>;
let routes: Record<string, Handler>;
let fetchMock: ReturnType<typeof vi.fn>;

/** The endpoint names asked for, in order, with their JSON bodies. */
function requests(): { name: string; body: Record<string, unknown> }[] {
  return fetchMock.mock.calls.map(([url, init]) => ({
    name: String(url).split("/").pop()!,
    body: JSON.parse(String((init as RequestInit).body)) as Record<string, unknown>,
  }));
}

beforeEach(() => {
  routes = {};
  fetchMock = vi.fn(async (url: string, init: RequestInit) => {
    if (init.signal?.aborted) throw new DOMException("aborted", "AbortError");
    const handler = routes[url.split("/").pop()!];
    if (!handler) throw new TypeError("Failed to fetch");
    return handler(JSON.parse(String(init.body)) as Record<string, unknown>);
  });
  vi.stubGlobal("fetch", fetchMock);
  setFactoryTimeZone("Asia/Kolkata");
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

async function failure(promise: Promise<unknown>): Promise<ReportError> {
  const error = await promise.then(
    () => undefined,
    (caught: unknown) => caught,
  );
  expect(error).toBeInstanceOf(ReportError);
  return error as ReportError;
}

const generate = (signal?: AbortSignal, onStage?: (stage: ReportStage) => void) =>
  generateReport("GW1", "overall", "F1", { shift_index: 0 }, signal, onStage);

describe("generateReport answered with the file", () => {
  it("sends the request keys with the Bearer token and reads the headers", async () => {
    routes.generateReportPdf = () =>
      fileReply(pdf(2_000), { "X-Report-Filename": "Overall.pdf", "X-Report-Xlsx-Id": "r-9" });
    const stages: ReportStage[] = [];
    const report = await generate(undefined, (stage) => stages.push(stage));
    expect(report).toMatchObject({ filename: "Overall.pdf", format: "pdf", xlsxId: "r-9" });
    expect(report.bytes.length).toBe(2_000);
    expect(requests()).toEqual([
      {
        name: "generateReportPdf",
        body: {
          gateway_uid: "GW1",
          report_type: "overall",
          factory_id: "F1",
          filters: { shift_index: 0 },
        },
      },
    ]);
    const headers = new Headers((fetchMock.mock.calls[0][1] as RequestInit).headers);
    expect(headers.get("Authorization")).toBe("Bearer token-1");
    // The caller reports "requested" before it asks; the client reports the download.
    expect(stages.every((stage) => stage.kind === "downloading")).toBe(true);
    expect(stages.at(-1)).toEqual({ kind: "downloading", receivedBytes: 2_000 });
  });

  it.each([
    ["999 bytes", pdf(999), PDF_TYPE, "EMPTY"],
    ["1,000 bytes", pdf(1_000), PDF_TYPE, null],
    ["application/octet-stream", pdf(1_500), "application/octet-stream", null],
    ["a type with parameters", pdf(1_500), "Application/PDF; charset=binary", null],
    ["text/html", pdf(1_500), "text/html", "CONTENT"],
    ["no signature", fileBytes([0x3c, 0x68], 1_500), PDF_TYPE, "CONTENT"],
  ])("%s", async (_case, bytes, type, code) => {
    routes.generateReportPdf = () => fileReply(bytes, { "Content-Type": type });
    if (code === null) {
      expect((await generate()).bytes.length).toBe(bytes.length);
      return;
    }
    const error = await failure(generate());
    expect(error.code).toBe(code);
    expect(error.message).toBe(
      {
        EMPTY: "The cloud sent back an empty report. Please try again in a moment.",
        CONTENT:
          type === "text/html"
            ? "The server returned an unexpected file type instead of PDF. Please try again."
            : "The PDF download is incomplete or invalid. Please try again.",
      }[code],
    );
  });

  it("a spreadsheet answer is an xlsx with no copy id", async () => {
    routes.generateReportPdf = () =>
      fileReply(zip(1_200), { "Content-Type": XLSX_TYPE, "X-Report-Xlsx-Id": "ignored" });
    const report = await generate();
    expect(report.format).toBe("xlsx");
    expect(report.xlsxId).toBeNull();
  });

  it("an aborted request is a stop, not a failure", async () => {
    const controller = new AbortController();
    controller.abort();
    routes.generateReportPdf = () => fileReply(pdf(2_000));
    expect(await failure(generate(controller.signal))).toBeInstanceOf(ReportCancelled);
  });

  it("a network failure reaches the caller unchanged", async () => {
    await expect(generate()).rejects.toThrow(new TypeError("Failed to fetch"));
  });
});

describe("generateReport refused", () => {
  const NO_DATA =
    "There is no data for the machines and period you picked, so there is nothing to put in a report.";
  const SETUP =
    "Something in the report setup is not filled in yet. Check the machines and the date.";
  it.each([
    [400, { code: "VALIDATION", error: "filters.shift_index" }, "VALIDATION", SETUP],
    [
      503,
      { code: "VALIDATION", error: "The report service is busy." },
      "VALIDATION",
      "The report service is busy.",
    ],
    [404, { code: "NO_DATA", error: "none" }, "NO_DATA", NO_DATA],
    [
      429,
      { code: "RATE", error: "Too many reports at once." },
      "RATE",
      "Too many reports at once.",
    ],
    [500, "<html>gateway</html>", "UNKNOWN", "Report failed"],
  ])("HTTP %i %j", async (status, body, code, message) => {
    routes.generateReportPdf = () => jsonReply(status, body);
    const error = await failure(generate());
    expect([error.code, error.message]).toEqual([code, message]);
  });
});

describe("waiting for a background job", () => {
  beforeEach(() => vi.useFakeTimers({ now: Date.UTC(2026, 2, 1, 6, 0) }));

  const statusRequests = () => requests().filter((r) => r.name === "getReportJobStatus").length;

  it.each([
    ["without wait_minutes", { job_id: "j1" }],
    ["with wait_minutes 0", { job_id: "j1", wait_minutes: 0 }],
  ])("a 202 %s waits with 1 minute and asks first after 15 s", async (_case, accepted) => {
    routes.generateReportPdf = () => jsonReply(202, accepted);
    routes.getReportJobStatus = () => jsonReply(200, { status: "running" });
    const stages: ReportStage[] = [];
    const running = generate(undefined, (stage) => stages.push(stage));
    running.catch(() => undefined);
    await vi.advanceTimersByTimeAsync(REPORT_JOB_POLL_MS - 1);
    expect(statusRequests()).toBe(0);
    const job = { gatewayUid: "GW1", factoryId: "F1", jobId: "j1", waitMinutes: 1 };
    expect(stages).toEqual([{ kind: "background", waitMinutes: 1, status: "queued", job }]);
    await vi.advanceTimersByTimeAsync(1);
    expect(requests().at(-1)).toEqual({
      name: "getReportJobStatus",
      body: { gateway_uid: "GW1", factory_id: "F1", job_id: "j1" },
    });
    expect(stages.at(-1)).toEqual({ kind: "background", waitMinutes: 1, status: "running", job });
  });

  it("a 202 takes the answer's factory and rounds the estimate up", async () => {
    routes.generateReportPdf = () =>
      jsonReply(202, { job_id: 7, factory_id: "F2", wait_minutes: "2.5" });
    const stages: ReportStage[] = [];
    void generate(undefined, (stage) => stages.push(stage)).catch(() => undefined);
    await vi.advanceTimersByTimeAsync(0);
    expect(stages[0]).toMatchObject({
      job: { gatewayUid: "GW1", factoryId: "F2", jobId: "7", waitMinutes: 3 },
    });
  });

  it("a 202 without a job id fails at once", async () => {
    routes.generateReportPdf = () => jsonReply(202, { wait_minutes: 3 });
    const error = await failure(generate());
    expect([error.code, error.message]).toEqual([
      "JOB",
      "The cloud queued this report but did not say where. Please try again.",
    ]);
  });

  it("45 minutes of failed status answers end with JOB_SLOW, never a transport error", async () => {
    let round = 0;
    routes.getReportJobStatus = () => {
      round += 1;
      if (round % 3 === 0) throw new TypeError("Failed to fetch");
      return round % 3 === 1 ? jsonReply(500, { error: "boom" }) : jsonReply(200, "not json");
    };
    const job: ReportJobRef = { gatewayUid: "GW1", jobId: "j1", waitMinutes: 5 };
    const waiting = failure(pollReportJob(job));
    await vi.advanceTimersByTimeAsync(REPORT_JOB_WAIT_LIMIT_MS);
    expect(round).toBe(180);
    await vi.advanceTimersByTimeAsync(REPORT_JOB_POLL_MS);
    const error = await waiting;
    expect(round).toBe(181);
    expect([error.code, error.message]).toEqual([
      "JOB_SLOW",
      "The cloud has not finished this report yet. Stop waiting, then use Resume status to check again.",
    ]);
  });

  it("a done status without report_id ends the wait at once", async () => {
    routes.getReportJobStatus = () => jsonReply(200, { status: "done", has_xlsx: true });
    const waiting = failure(pollReportJob({ gatewayUid: "GW1", jobId: "j1", waitMinutes: 1 }));
    await vi.advanceTimersByTimeAsync(REPORT_JOB_POLL_MS);
    const error = await waiting;
    expect(statusRequests()).toBe(1);
    expect([error.code, error.message]).toEqual([
      "JOB",
      "The report is finished but could not be fetched just now. Use Resume status to try again.",
    ]);
  });

  it.each([
    [{ status: "failed", error: "The shift has no readings." }, "The shift has no readings."],
    [{ status: "failed" }, "The report could not be built."],
  ])("a failed job %j ends with its sentence", async (answer, message) => {
    routes.getReportJobStatus = () => jsonReply(200, answer);
    const waiting = failure(pollReportJob({ gatewayUid: "GW1", jobId: "j1", waitMinutes: 1 }));
    await vi.advanceTimersByTimeAsync(REPORT_JOB_POLL_MS);
    expect([(await waiting).code, (await waiting).message]).toEqual(["JOB", message]);
  });

  it("a done job downloads its PDF with the copy id", async () => {
    const answers = [
      { status: "queued" },
      { status: "running" },
      { status: "done", report_id: "r1", has_xlsx: true },
    ];
    routes.getReportJobStatus = () => jsonReply(200, answers.shift());
    routes.getReportHistoryFile = () =>
      fileReply(pdf(1_000), { "X-Report-Filename": "Shift A.pdf" });
    const job: ReportJobRef = { gatewayUid: "GW1", factoryId: "F1", jobId: "j1", waitMinutes: 2 };
    const done = pollReportJob(job);
    await vi.advanceTimersByTimeAsync(3 * REPORT_JOB_POLL_MS);
    expect(await done).toMatchObject({ filename: "Shift A.pdf", format: "pdf", xlsxId: "r1" });
    expect(requests().at(-1)).toEqual({
      name: "getReportHistoryFile",
      body: { gateway_uid: "GW1", factory_id: "F1", report_id: "r1" },
    });
  });

  it("stopping during the wait ends it at once without another request", async () => {
    routes.getReportJobStatus = () => jsonReply(200, { status: "running" });
    const controller = new AbortController();
    const waiting = failure(
      pollReportJob({ gatewayUid: "GW1", jobId: "j1", waitMinutes: 1 }, controller.signal),
    );
    await vi.advanceTimersByTimeAsync(REPORT_JOB_POLL_MS + 1_000);
    controller.abort();
    expect(await waiting).toBeInstanceOf(ReportCancelled);
    expect(statusRequests()).toBe(1);
  });
});

describe("the finished file and its Excel copy", () => {
  it("a refused or short finished file asks for Resume status", async () => {
    routes.getReportHistoryFile = () => jsonReply(404, { error: "gone" });
    const refused = await failure(fetchReportFile("GW1", "F1", "r1", false));
    expect(refused.code).toBe("JOB");
    routes.getReportHistoryFile = () => fileReply(pdf(999));
    const short = await failure(fetchReportFile("GW1", "F1", "r1", false));
    expect([short.code, short.message]).toEqual([
      "EMPTY",
      "The finished report came back empty. Use Resume status to try again.",
    ]);
  });

  it.each([
    ["99 bytes with the ZIP signature", zip(99), XLSX_TYPE, "CONTENT"],
    ["100 bytes", zip(100), XLSX_TYPE, null],
    ["a PDF where the copy is due", pdf(2_000), "application/octet-stream", "CONTENT"],
    ["an HTML page", zip(500), "text/html", "CONTENT"],
  ])("the Excel copy of %s", async (_case, bytes, type, code) => {
    routes.getReportHistoryFile = () => fileReply(bytes, { "Content-Type": type });
    const copy = fetchReportExcelCopy("GW1", "F1", "r1");
    if (code === null) {
      expect(await copy).toMatchObject({ format: "xlsx", xlsxId: null });
    } else {
      expect((await failure(copy)).code).toBe(code);
    }
    expect(requests()[0].body).toEqual({
      gateway_uid: "GW1",
      factory_id: "F1",
      report_id: "r1",
      format: "xlsx",
    });
  });

  it("a refused Excel copy keeps the PDF", async () => {
    routes.getReportHistoryFile = () => jsonReply(500, {});
    const error = await failure(fetchReportExcelCopy("GW1", "F1", "r1"));
    expect([error.code, error.message]).toEqual([
      "XLSX",
      "The Excel copy could not be fetched. Your PDF is still available.",
    ]);
  });

  it("the three default names carry the factory's day", async () => {
    vi.useFakeTimers({ now: Date.parse("2026-03-01T20:00:00Z"), toFake: ["Date"] });
    routes.generateReportPdf = () => fileReply(pdf(1_000));
    expect((await generate()).filename).toBe("ZUVO-overall-2026-03-02.pdf");
    routes.generateReportPdf = () => fileReply(zip(1_000), { "Content-Type": XLSX_TYPE });
    expect((await generate()).filename).toBe("ZUVO-overall-2026-03-02.xlsx");
    routes.getReportHistoryFile = () => fileReply(pdf(1_000));
    expect((await fetchReportFile("GW1", "F1", "r1", false)).filename).toBe(
      "ZUVO-report-2026-03-02.pdf",
    );
    routes.getReportHistoryFile = () => fileReply(zip(100), { "Content-Type": XLSX_TYPE });
    expect((await fetchReportExcelCopy("GW1", "F1", "r1")).filename).toBe("report.xlsx");
  });
});

describe("streamReportBytes", () => {
  it("reports the running total after every chunk and joins them", async () => {
    const chunks = [new Uint8Array([1, 2, 3]), new Uint8Array([4]), new Uint8Array([5, 6])];
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        for (const chunk of chunks) controller.enqueue(chunk);
        controller.close();
      },
    });
    const stages: ReportStage[] = [];
    const bytes = await streamReportBytes(new Response(body), (stage) => stages.push(stage));
    expect([...bytes]).toEqual([1, 2, 3, 4, 5, 6]);
    expect(stages.map((stage) => stage.kind === "downloading" && stage.receivedBytes)).toEqual([
      3, 4, 6,
    ]);
  });

  it("a body that cannot be streamed is read whole after one progress event", async () => {
    const response = {
      body: null,
      arrayBuffer: async () => new Uint8Array([7, 8]).buffer,
    } as unknown as Response;
    const stages: ReportStage[] = [];
    expect([...(await streamReportBytes(response, (stage) => stages.push(stage)))]).toEqual([7, 8]);
    expect(stages).toEqual([{ kind: "downloading" }]);
  });
});

describe("validateReportBytes", () => {
  const encode = (text: string) => new TextEncoder().encode(text);
  it.each([
    [
      "a 7-byte PDF",
      encode("%PDF-1."),
      "pdf",
      PDF_TYPE,
      "The PDF download is incomplete or invalid.",
    ],
    ["an 8-byte PDF without a type", encode("%PDF-1.7"), "pdf", null, null],
    ["a spreadsheet sent as a PDF", zip(100), "xlsx", PDF_TYPE, "instead of XLSX."],
  ] as const)("%s", (_case, bytes, format, type, refusal) => {
    const check = () => validateReportBytes(bytes, format, type);
    if (refusal) expect(check).toThrow(refusal);
    else expect(check).not.toThrow();
  });
});

describe("shiftJustEnded", () => {
  const config: FactoryShiftConfig = {
    shifts: [...DEFAULT_SHIFTS],
    timezone: "Asia/Kolkata",
    timezoneRequired: false,
    noShiftPeriods: [],
  };
  // Shift A of 2026-03-02 ends at 14:00 in Kolkata, 08:30 UTC.
  const endMs = Date.parse("2026-03-02T08:30:00Z");

  it.each([
    ["before it ends", -60_000, false],
    ["as it ends", 0, true],
    ["4 minutes after", 4 * 60_000, true],
    ["6 minutes after", 6 * 60_000, false],
  ])("%s", (_case, offset, expected) => {
    expect(shiftJustEnded(config, 0, "2026-03-02", endMs + offset)).toBe(expected);
  });

  it("an unknown shift or date never just ended", () => {
    expect(shiftJustEnded(config, 7, "2026-03-02", endMs)).toBe(false);
    expect(shiftJustEnded(config, 0, "2 March", endMs)).toBe(false);
  });
});
