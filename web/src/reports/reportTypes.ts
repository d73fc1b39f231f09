export type ReportFormat = "pdf" | "xlsx";

/** The content type a report file of each format is sent and saved with. */
export const REPORT_CONTENT_TYPES: Readonly<Record<ReportFormat, string>> = {
  pdf: "application/pdf",
  xlsx: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
};

/** One downloaded report file. */
export interface ReportDocument {
  filename: string;
  bytes: Uint8Array;
  format: ReportFormat;
  /** For a PDF with a spreadsheet copy: the id the copy is fetched by. Always null for a spreadsheet. */
  xlsxId: string | null;
}

/** A background job, kept so that waiting can be resumed. */
export interface ReportJobRef {
  gatewayUid: string;
  factoryId?: string;
  jobId: string;
  /** The cloud's estimate, at least 1. */
  waitMinutes: number;
}

export type ReportStage =
  | { kind: "shift_window" }
  | { kind: "requested" }
  | { kind: "background"; waitMinutes: number; status: "queued" | "running"; job: ReportJobRef }
  | { kind: "downloading"; receivedBytes?: number };

export type ReportStageCallback = (stage: ReportStage) => void;

/** A report failure whose message can be shown as it is. */
export class ReportError extends Error {
  constructor(
    message: string,
    readonly code: string,
  ) {
    super(message);
    this.name = "ReportError";
  }
}

/** The caller stopped the report; callers drop it without showing anything. */
export class ReportCancelled extends ReportError {
  constructor() {
    super("You stopped this report.", "CANCELLED");
    this.name = "ReportCancelled";
  }
}
