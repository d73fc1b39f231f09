// The cloud builds reports; this client asks for one, waits for a background job,
// downloads the file and makes sure the bytes are the PDF or spreadsheet promised.
import { endpointUrl } from "../runtime/cloudConfig";
import { postJson, readReplyBody, type ApiReply } from "../runtime/httpClient";
import { todayKey, type DayKey } from "../runtime/time";
import type { FactoryShiftConfig } from "../production/shiftConfig";
import { shiftWindowOnDate } from "../production/shiftCalendar";
import {
  REPORT_CONTENT_TYPES,
  ReportCancelled,
  ReportError,
  type ReportDocument,
  type ReportFormat,
  type ReportJobRef,
  type ReportStageCallback,
} from "./reportTypes";

export {
  ReportCancelled,
  ReportError,
  type ReportDocument,
  type ReportJobRef,
  type ReportStage,
  type ReportStageCallback,
} from "./reportTypes";
export {
  clearReportShiftOptionsCache,
  loadReportShiftOptions,
  prefetchReportShiftOptions,
  SHIFT_OPTIONS_CACHE_MAX,
  SHIFT_OPTIONS_FRESH_MS,
  type ReportShiftOption,
  type ReportShiftOptions,
} from "./shiftOptions";

export const REPORT_JOB_POLL_MS = 15_000;
export const REPORT_JOB_WAIT_LIMIT_MS = 45 * 60_000;
const REPORT_MIN_BYTES = 1_000;
export const SHIFT_JUST_ENDED_MS = 5 * 60_000;

const ANY_BINARY_TYPE = "application/octet-stream";
const PDF_SIGNATURE = [0x25, 0x50, 0x44, 0x46, 0x2d]; // "%PDF-"
const ZIP_SIGNATURE = [80, 75, 3, 4];

const NO_DATA_TEXT =
  "There is no data for the machines and period you picked, so there is nothing to put in a report.";
const SETUP_INCOMPLETE_TEXT =
  "Something in the report setup is not filled in yet. Check the machines and the date.";
const NO_JOB_ID_TEXT = "The cloud queued this report but did not say where. Please try again.";
const EMPTY_REPORT_TEXT = "The cloud sent back an empty report. Please try again in a moment.";
const JOB_FAILED_TEXT = "The report could not be built.";
const JOB_SLOW_TEXT =
  "The cloud has not finished this report yet. Stop waiting, then use Resume status to check again.";
const NOT_FETCHED_TEXT =
  "The report is finished but could not be fetched just now. Use Resume status to try again.";
const EMPTY_FINISHED_TEXT = "The finished report came back empty. Use Resume status to try again.";
const EXCEL_COPY_FAILED_TEXT = "The Excel copy could not be fetched. Your PDF is still available.";

/** A reply field as text: a string, or a finite number written out; anything else is empty. */
function fieldText(value: unknown): string {
  if (typeof value === "string") return value;
  return typeof value === "number" && Number.isFinite(value) ? String(value) : "";
}

function isAbort(error: unknown, signal: AbortSignal | undefined): boolean {
  return signal?.aborted === true || (error instanceof Error && error.name === "AbortError");
}

/** Runs one step of a report; a step cut short by the caller's abort becomes `ReportCancelled`. */
async function unlessStopped<T>(
  signal: AbortSignal | undefined,
  step: () => Promise<T>,
): Promise<T> {
  try {
    return await step();
  } catch (error) {
    if (isAbort(error, signal)) throw new ReportCancelled();
    throw error;
  }
}

function post(name: string, body: unknown, signal: AbortSignal | undefined): Promise<Response> {
  return unlessStopped(signal, () => postJson(endpointUrl(name), body, { signal }));
}

function startsWith(bytes: Uint8Array, signature: readonly number[]): boolean {
  return signature.every((byte, index) => bytes[index] === byte);
}

/** Throws a "CONTENT" error unless the bytes and their content type are the format promised. */
export function validateReportBytes(
  bytes: Uint8Array,
  format: ReportFormat,
  contentType: string | null | undefined,
): void {
  const named = format.toUpperCase();
  const type = (contentType ?? "").split(";")[0].trim().toLowerCase();
  if (type !== "" && type !== REPORT_CONTENT_TYPES[format] && type !== ANY_BINARY_TYPE) {
    throw new ReportError(
      `The server returned an unexpected file type instead of ${named}. Please try again.`,
      "CONTENT",
    );
  }
  const whole =
    format === "pdf"
      ? bytes.length >= 8 && startsWith(bytes, PDF_SIGNATURE)
      : bytes.length >= 100 && startsWith(bytes, ZIP_SIGNATURE);
  if (!whole) {
    throw new ReportError(
      `The ${named} download is incomplete or invalid. Please try again.`,
      "CONTENT",
    );
  }
}

/** Reads the whole body, reporting the bytes received after every chunk when it can be streamed. */
export async function streamReportBytes(
  response: Response,
  onStage?: ReportStageCallback,
): Promise<Uint8Array> {
  if (!response.body) {
    onStage?.({ kind: "downloading" });
    return new Uint8Array(await response.arrayBuffer());
  }
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    received += value.length;
    onStage?.({ kind: "downloading", receivedBytes: received });
  }
  const bytes = new Uint8Array(received);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.length;
  }
  return bytes;
}

/** Reads a body to the end; a read cut short by the caller's abort, or finished after it, is a stop. */
async function readUnlessStopped(
  signal: AbortSignal | undefined,
  read: () => Promise<Uint8Array>,
): Promise<Uint8Array> {
  const bytes = await unlessStopped(signal, read);
  if (signal?.aborted) throw new ReportCancelled();
  return bytes;
}

function reportFailure(status: number, body: ApiReply): ReportError {
  const code = fieldText(body.code) || "UNKNOWN";
  if (code === "NO_DATA") return new ReportError(NO_DATA_TEXT, code);
  if (code === "VALIDATION" && status < 500) return new ReportError(SETUP_INCOMPLETE_TEXT, code);
  return new ReportError(fieldText(body.error) || "Report failed", code);
}

function jobOf(
  body: ApiReply,
  gatewayUid: string,
  factoryId: string | undefined,
): ReportJobRef | undefined {
  const jobId = fieldText(body.job_id);
  if (jobId === "") return undefined;
  const minutes = Number(body.wait_minutes ?? Number.NaN);
  return {
    gatewayUid,
    factoryId: fieldText(body.factory_id) || factoryId || undefined,
    jobId,
    waitMinutes: Number.isFinite(minutes) ? Math.max(1, Math.ceil(minutes)) : 1,
  };
}

/** Asks the cloud for one report: the file itself, or a background job that is waited for. */
export async function generateReport(
  gatewayUid: string,
  reportType: string,
  factoryId: string | undefined,
  filters: object,
  signal?: AbortSignal,
  onStage?: ReportStageCallback,
): Promise<ReportDocument> {
  const response = await post(
    "generateReportPdf",
    { gateway_uid: gatewayUid, report_type: reportType, factory_id: factoryId, filters },
    signal,
  );
  if (!response.ok) {
    throw reportFailure(
      response.status,
      await unlessStopped(signal, () => readReplyBody(response)),
    );
  }
  if (response.status === 202) {
    const job = jobOf(
      await unlessStopped(signal, () => readReplyBody(response)),
      gatewayUid,
      factoryId,
    );
    if (!job) throw new ReportError(NO_JOB_ID_TEXT, "JOB");
    return pollReportJob(job, signal, onStage);
  }
  const bytes = await readUnlessStopped(signal, () => streamReportBytes(response, onStage));
  if (bytes.length < REPORT_MIN_BYTES) throw new ReportError(EMPTY_REPORT_TEXT, "EMPTY");
  const contentType = response.headers.get("Content-Type");
  const format: ReportFormat = (contentType ?? "").includes("spreadsheetml") ? "xlsx" : "pdf";
  validateReportBytes(bytes, format, contentType);
  return {
    filename:
      response.headers.get("X-Report-Filename") || `ZUVO-${reportType}-${todayKey()}.${format}`,
    bytes,
    format,
    xlsxId: format === "pdf" ? response.headers.get("X-Report-Xlsx-Id") : null,
  };
}

/** Waits the poll interval; an abort ends the wait early. */
function pause(signal: AbortSignal | undefined): Promise<void> {
  return new Promise((resolve) => {
    if (signal?.aborted) return resolve();
    const done = () => {
      clearTimeout(timer);
      signal?.removeEventListener("abort", done);
      resolve();
    };
    const timer = setTimeout(done, REPORT_JOB_POLL_MS);
    signal?.addEventListener("abort", done);
  });
}

/** One status answer; a failed status, an unreadable body or a network failure read as none. */
async function jobStatus(job: ReportJobRef, signal: AbortSignal | undefined): Promise<ApiReply> {
  try {
    const response = await post(
      "getReportJobStatus",
      { gateway_uid: job.gatewayUid, factory_id: job.factoryId, job_id: job.jobId },
      signal,
    );
    return response.ok ? await readReplyBody(response) : {};
  } catch (error) {
    if (error instanceof ReportCancelled) throw error;
    return {};
  }
}

/**
 * Follows a background job until it is done, failed or has taken 45 minutes; resuming
 * calls this again with the same job and a fresh 45 minutes.
 */
export async function pollReportJob(
  job: ReportJobRef,
  signal?: AbortSignal,
  onStage?: ReportStageCallback,
): Promise<ReportDocument> {
  const waiting = (status: "queued" | "running") =>
    onStage?.({ kind: "background", waitMinutes: job.waitMinutes, status, job });
  waiting("queued");
  const startedAt = Date.now();
  for (;;) {
    await pause(signal);
    if (signal?.aborted) throw new ReportCancelled();
    const answer = await jobStatus(job, signal);
    const status = answer.status;
    if (status === "queued" || status === "running") waiting(status);
    else if (status === "failed") {
      throw new ReportError(fieldText(answer.error) || JOB_FAILED_TEXT, "JOB");
    } else if (status === "done") {
      const reportId = fieldText(answer.report_id);
      // Waiting on would only end in the time-out sentence, which hides what happened.
      if (reportId === "") throw new ReportError(NOT_FETCHED_TEXT, "JOB");
      return fetchReportFile(
        job.gatewayUid,
        job.factoryId,
        reportId,
        answer.has_xlsx === true,
        signal,
        onStage,
      );
    }
    if (Date.now() - startedAt > REPORT_JOB_WAIT_LIMIT_MS) {
      throw new ReportError(JOB_SLOW_TEXT, "JOB_SLOW");
    }
  }
}

/** The PDF of a finished job. */
export async function fetchReportFile(
  gatewayUid: string,
  factoryId: string | undefined,
  reportId: string,
  hasXlsx: boolean,
  signal?: AbortSignal,
  onStage?: ReportStageCallback,
): Promise<ReportDocument> {
  const response = await post(
    "getReportHistoryFile",
    { gateway_uid: gatewayUid, factory_id: factoryId, report_id: reportId },
    signal,
  );
  if (!response.ok) throw new ReportError(NOT_FETCHED_TEXT, "JOB");
  const bytes = await readUnlessStopped(signal, () => streamReportBytes(response, onStage));
  if (bytes.length < REPORT_MIN_BYTES) throw new ReportError(EMPTY_FINISHED_TEXT, "EMPTY");
  validateReportBytes(bytes, "pdf", response.headers.get("Content-Type"));
  return {
    filename: response.headers.get("X-Report-Filename") || `ZUVO-report-${todayKey()}.pdf`,
    bytes,
    format: "pdf",
    xlsxId: hasXlsx ? reportId : null,
  };
}

/** The spreadsheet copy of a PDF report. */
export async function fetchReportExcelCopy(
  gatewayUid: string,
  factoryId: string | undefined,
  reportId: string,
  signal?: AbortSignal,
): Promise<ReportDocument> {
  const response = await post(
    "getReportHistoryFile",
    { gateway_uid: gatewayUid, factory_id: factoryId, report_id: reportId, format: "xlsx" },
    signal,
  );
  if (!response.ok) throw new ReportError(EXCEL_COPY_FAILED_TEXT, "XLSX");
  const bytes = await readUnlessStopped(
    signal,
    async () => new Uint8Array(await response.arrayBuffer()),
  );
  validateReportBytes(bytes, "xlsx", response.headers.get("Content-Type"));
  return {
    filename: response.headers.get("X-Report-Filename") || "report.xlsx",
    bytes,
    format: "xlsx",
    xlsxId: null,
  };
}

/** Whether that shift's occurrence on the date ended at most five minutes ago. */
export function shiftJustEnded(
  config: FactoryShiftConfig,
  shiftIndex: number,
  date: DayKey,
  nowMs: number,
): boolean {
  const window = shiftWindowOnDate(config, shiftIndex, date);
  if (!window) return false;
  const since = nowMs - window.endMs;
  return since >= 0 && since <= SHIFT_JUST_ENDED_MS;
}
