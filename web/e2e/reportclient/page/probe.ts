// A page that drives the real report client against the local cloud for the end-to-end suite.
import { signInWithPassword } from "../../../src/account/signIn";
import {
  fetchReportExcelCopy,
  generateReport,
  loadReportShiftOptions,
  pollReportJob,
  REPORT_JOB_POLL_MS,
  ReportError,
  type ReportDocument,
  type ReportJobRef,
  type ReportStage,
} from "../../../src/reports/reportClient";

// The job is really polled, only sooner: the cloud's job does not wait for the page's clock.
const realSetTimeout = window.setTimeout.bind(window);
window.setTimeout = ((handler: TimerHandler, delay?: number, ...rest: unknown[]) =>
  realSetTimeout(
    handler,
    delay === REPORT_JOB_POLL_MS ? 250 : delay,
    ...rest,
  )) as typeof setTimeout;

export interface DocumentSummary {
  filename: string;
  format: string;
  xlsxId: string | null;
  size: number;
  head: string;
}

const summary = (document: ReportDocument): DocumentSummary => ({
  filename: document.filename,
  format: document.format,
  xlsxId: document.xlsxId,
  size: document.bytes.length,
  head: String.fromCharCode(...document.bytes.slice(0, 5)),
});

type Outcome = { document: DocumentSummary; stages: string[] } | { code: string; message: string };

async function outcomeOf(run: (onStage: (stage: ReportStage) => void) => Promise<ReportDocument>) {
  const stages: string[] = [];
  try {
    const document = await run((stage) =>
      stages.push(stage.kind === "background" ? `background:${stage.status}` : stage.kind),
    );
    return { document: summary(document), stages } satisfies Outcome;
  } catch (error) {
    if (error instanceof ReportError) return { code: error.code, message: error.message };
    return { code: "THROWN", message: String(error) };
  }
}

// The job of the report stopped last, kept for resuming as the workflow keeps it.
let stoppedJob: ReportJobRef | null = null;

const probe = {
  signIn: (email: string, password: string) => signInWithPassword(email, password),
  shiftOptions: (gateway: string, factory: string, date: string) =>
    loadReportShiftOptions(gateway, factory, date),
  generate: (gateway: string, type: string, factory: string, filters: object) =>
    outcomeOf((onStage) => generateReport(gateway, type, factory, filters, undefined, onStage)),
  excelCopy: (gateway: string, factory: string, reportId: string) =>
    outcomeOf(() => fetchReportExcelCopy(gateway, factory, reportId)),
  /** Starts a report and stops it once the cloud has queued its job. */
  async generateAndStop(gateway: string, type: string, factory: string, filters: object) {
    const controller = new AbortController();
    stoppedJob = null;
    const outcome = await outcomeOf((onStage) =>
      generateReport(gateway, type, factory, filters, controller.signal, (stage) => {
        onStage(stage);
        if (stage.kind === "background") {
          stoppedJob = stage.job;
          controller.abort();
        }
      }),
    );
    return { outcome, job: stoppedJob };
  },
  resume: () =>
    stoppedJob
      ? outcomeOf((onStage) => pollReportJob(stoppedJob!, undefined, onStage))
      : Promise.resolve({ code: "NONE", message: "no stopped job" }),
};

declare global {
  interface Window {
    zuvoReportProbe?: typeof probe;
  }
}
window.zuvoReportProbe = probe;
document.title = "probe ready";
