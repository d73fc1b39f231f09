// The one state machine that follows a report from the request to its saved files. It holds no
// view code: the report window draws its snapshot and calls its operations.
import { useEffect, useMemo, useSyncExternalStore } from "react";
import { errorMessage } from "../runtime/errorFacts";
import {
  beginReportSession,
  cleanReportFileStem,
  openSavedReportPdf,
  printReport,
  saveReportFile,
  type SaveReportOptions,
  type SaveResult,
} from "./reportBridge";
import { fetchReportExcelCopy, pollReportJob } from "./reportClient";
import {
  ReportCancelled,
  type ReportDocument,
  type ReportJobRef,
  type ReportStage,
  type ReportStageCallback,
} from "./reportTypes";

export interface ReportRequest {
  /** The title shown in the report window. */
  name: string;
  /** One line on what the report covers. */
  scope: string;
  stem?: string;
  includeXlsx: boolean;
  gatewayUid: string;
  factoryId: string;
  prepare: (signal: AbortSignal, onStage: ReportStageCallback) => Promise<ReportDocument>;
}

export type FileState =
  | { state: "idle" }
  | { state: "saving" }
  | { state: "failed"; error: string }
  | ({ state: "settled" } & SaveResult);

export type DocumentStatus = "checking" | "valid" | "unavailable" | "invalid";

export interface SaveReceipt {
  id: number;
  reportId: number;
  filenames: string[];
  visibleAtCompletion: boolean;
}

export interface ReportState {
  id: number;
  startedAtMs: number;
  name: string;
  scope: string;
  /** The window is open rather than reduced to its status control. */
  visible: boolean;
  phase: "working" | "ready" | "failed" | "stopped";
  stage: ReportStage;
  job: ReportJobRef | null;
  document: ReportDocument | null;
  documentStatus: DocumentStatus | null;
  documentError: string | null;
  stem: string;
  includeXlsx: boolean;
  pdf: FileState;
  excel: FileState;
  saving: boolean;
  printing: boolean;
  replacement: { id: number; name: string; scope: string } | null;
  saveReceipt: SaveReceipt | null;
  error: string | null;
}

export interface ReportSaveOptions {
  saveAs?: boolean;
  anotherCopy?: boolean;
  openAfter?: boolean;
}

export interface ReportWorkflowDeps {
  save: (document: ReportDocument, stem: string, options: SaveReportOptions) => Promise<SaveResult>;
  excel: (
    gatewayUid: string,
    factoryId: string,
    reportId: string,
    signal: AbortSignal,
  ) => Promise<ReportDocument>;
  resume: (
    job: ReportJobRef,
    signal: AbortSignal,
    onStage: ReportStageCallback,
  ) => Promise<ReportDocument>;
  open: (token: string) => Promise<void>;
  print: (document: ReportDocument, stem: string) => Promise<void>;
  /** A report became ready while its window was hidden. */
  notify: (name: string) => void;
}

const NOT_A_PDF = "The server did not return the requested PDF. Please try again.";
export const WAITING_STOPPED =
  "Waiting stopped. The cloud job may continue. Use Resume status to check it again.";
export const REQUEST_STOPPED = "The request was stopped. Nothing was saved.";
const OPEN_FAILED_LEAD = "The PDF is saved, but could not be opened. ";
const NO_EXCEL_COPY = "The cloud did not provide an Excel copy. Your PDF is still available.";

const IDLE: FileState = { state: "idle" };
const SAVING: FileState = { state: "saving" };

const DEFAULT_DEPS: ReportWorkflowDeps = {
  save: saveReportFile,
  excel: fetchReportExcelCopy,
  resume: pollReportJob,
  open: openSavedReportPdf,
  print: printReport,
  notify: () => {},
};

/** Settled with any outcome but "cancelled". */
export function fileDone(file: FileState): boolean {
  return file.state === "settled" && file.outcome !== "cancelled";
}

type SavedFileState = Extract<FileState, { outcome: "saved" }>;

function fileVerified(file: FileState): file is SavedFileState {
  return file.state === "settled" && file.outcome === "saved" && file.verified;
}

function failedFile(error: unknown): FileState {
  return { state: "failed", error: errorMessage(error) };
}

export class ReportWorkflow {
  private state: ReportState | null = null;
  private readonly listeners = new Set<() => void>();
  private sequence = 0;
  private saveSequence = 0;
  private disposed = false;
  private controller = new AbortController();
  private request: ReportRequest | null = null;
  private replacement: { id: number; request: ReportRequest } | null = null;
  private excelDocument: ReportDocument | null = null;
  private notified = false;
  private readonly deps: ReportWorkflowDeps;

  constructor(deps: Partial<ReportWorkflowDeps> = {}) {
    this.deps = { ...DEFAULT_DEPS, ...deps };
  }

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getSnapshot = (): ReportState | null => this.state;

  /** Asynchronous steps write only while their report is still the one shown. */
  owns(id: number): boolean {
    return !this.disposed && this.state?.id === id;
  }

  private emit(): void {
    for (const listener of [...this.listeners]) listener();
  }

  private patch(changes: Partial<ReportState>): void {
    if (!this.state || this.disposed) return;
    this.state = { ...this.state, ...changes };
    this.emit();
  }

  private patchOwned(id: number, changes: Partial<ReportState>): void {
    if (this.owns(id)) this.patch(changes);
  }

  /** True when a new report began; otherwise the current one is shown or asks to be replaced. */
  start(request: ReportRequest): boolean {
    if (this.disposed) return false;
    const current = this.state;
    if (current && (current.phase === "working" || current.saving || current.printing)) {
      this.show();
      return false;
    }
    if (
      current?.phase === "ready" &&
      (!fileDone(current.pdf) || (current.includeXlsx && !fileDone(current.excel)))
    ) {
      const id = ++this.sequence;
      this.replacement = { id, request };
      this.patch({ visible: true, replacement: { id, name: request.name, scope: request.scope } });
      return false;
    }
    this.controller.abort();
    this.controller = new AbortController();
    this.request = request;
    this.replacement = null;
    this.excelDocument = null;
    this.notified = false;
    const id = ++this.sequence;
    this.state = {
      id,
      startedAtMs: Date.now(),
      name: request.name,
      scope: request.scope,
      visible: true,
      phase: "working",
      stage: { kind: "shift_window" },
      job: null,
      document: null,
      documentStatus: null,
      documentError: null,
      stem: request.stem ?? "",
      includeXlsx: request.includeXlsx,
      pdf: IDLE,
      excel: IDLE,
      saving: false,
      printing: false,
      replacement: null,
      saveReceipt: null,
      error: null,
    };
    this.emit();
    this.load(id, request.prepare);
    return true;
  }

  private load(id: number, prepare: ReportRequest["prepare"]): void {
    const signal = this.controller.signal;
    const live = () => this.owns(id) && !signal.aborted;
    const onStage = (stage: ReportStage) => {
      if (!live()) return;
      this.patch(stage.kind === "background" ? { stage, job: stage.job } : { stage });
    };
    let running: Promise<ReportDocument>;
    try {
      running = prepare(signal, onStage);
    } catch (error) {
      running = Promise.reject(error);
    }
    running.then(
      (document) => {
        if (!live() || !this.state) return;
        if (document.format !== "pdf") {
          this.patch({ phase: "failed", error: NOT_A_PDF });
          return;
        }
        this.patch({
          phase: "ready",
          document,
          documentStatus: "checking",
          documentError: null,
          stem: this.state.stem || cleanReportFileStem(document.filename),
          error: null,
        });
        if (!this.state.visible && !this.notified) {
          this.notified = true;
          this.deps.notify(this.state.name);
        }
      },
      (error: unknown) => {
        if (!live() || error instanceof ReportCancelled) return;
        this.patch({ phase: "failed", error: errorMessage(error) });
      },
    );
  }

  hide(): void {
    this.patch({ visible: false });
  }

  show(): void {
    this.patch({ visible: true });
  }

  stop(): void {
    const current = this.state;
    if (!current || current.phase !== "working") return;
    this.controller.abort();
    this.patch({ phase: "stopped", error: current.job ? WAITING_STOPPED : REQUEST_STOPPED });
  }

  /** Waits again for the report's background job; the report keeps its id. */
  resume(): void {
    const current = this.state;
    if (this.disposed || !current?.job || current.phase === "working" || current.saving) return;
    const job = current.job;
    this.controller = new AbortController();
    this.patch({ phase: "working", error: null });
    this.load(current.id, (signal, onStage) => this.deps.resume(job, signal, onStage));
  }

  discard(): void {
    const current = this.state;
    if (!current || current.saving || current.printing || current.phase === "working") return;
    this.controller.abort();
    this.state = null;
    this.request = null;
    this.replacement = null;
    this.excelDocument = null;
    this.emit();
  }

  rename(stem: string): void {
    if (this.state && !this.state.saving && !this.state.printing) this.patch({ stem });
  }

  cancelReplacement(id: number): void {
    if (this.replacement?.id !== id) return;
    this.replacement = null;
    this.patch({ replacement: null });
  }

  confirmReplacement(id: number): void {
    const current = this.state;
    const pending = this.replacement;
    if (this.disposed || pending?.id !== id || current?.phase !== "ready") return;
    if (current.saving || current.printing) return;
    this.discard();
    this.start(pending.request);
  }

  rejectDocument(document: ReportDocument, sentence: string): void {
    if (this.state?.document !== document) return;
    this.patch({ documentStatus: "invalid", documentError: sentence });
  }

  documentPreview(document: ReportDocument, status: DocumentStatus): void {
    if (this.state?.document !== document || this.state.documentStatus === "invalid") return;
    this.patch({ documentStatus: status });
  }

  printAvailabilityFailed(error: unknown): void {
    this.patch({ error: errorMessage(error) });
  }

  /** Why the document may not be saved or printed now, as a plain yes/no. */
  private documentBusy(current: ReportState): boolean {
    return (
      !current.document ||
      current.documentStatus === "checking" ||
      current.documentStatus === "invalid" ||
      current.saving ||
      current.printing ||
      current.replacement !== null
    );
  }

  async save(options: ReportSaveOptions = {}): Promise<void> {
    const current = this.state;
    const request = this.request;
    if (this.disposed || !current || !request || this.documentBusy(current)) return;
    const document = current.document as ReportDocument;
    const id = current.id;
    const saveId = ++this.saveSequence;
    const stem = current.stem;
    const again = options.anotherCopy === true;
    const bridgeOptions = { saveAs: options.saveAs === true };
    let savedSomething = false;
    this.patch({
      saving: true,
      saveReceipt: null,
      error: null,
      ...(again ? { pdf: IDLE, excel: IDLE } : {}),
    });
    try {
      if (!fileDone(current.pdf) || again) {
        this.patch({ pdf: SAVING });
        let answer: SaveResult;
        try {
          answer = await this.deps.save(document, stem, bridgeOptions);
        } catch (error) {
          this.patchOwned(id, { pdf: failedFile(error) });
          return;
        }
        if (!this.owns(id)) return;
        this.patch({ pdf: { state: "settled", ...answer } });
        // A cancelled Save As keeps the spreadsheet unsaved too.
        if (answer.outcome === "cancelled") return;
        savedSomething = true;
      }
      const pdf = this.state?.pdf;
      if (options.openAfter && pdf && fileVerified(pdf)) {
        try {
          await this.deps.open(pdf.token);
        } catch (error) {
          this.patchOwned(id, { error: OPEN_FAILED_LEAD + errorMessage(error) });
        }
      }
      if (!this.owns(id) || !current.includeXlsx) return;
      if (fileDone((this.state as ReportState).excel) && !again) return;
      this.patch({ excel: SAVING });
      try {
        if (!document.xlsxId) throw new Error(NO_EXCEL_COPY);
        if (!this.excelDocument) {
          const copy = await this.deps.excel(
            request.gatewayUid,
            request.factoryId,
            document.xlsxId,
            this.controller.signal,
          );
          if (!this.owns(id)) return;
          this.excelDocument = copy;
        }
        const answer = await this.deps.save(this.excelDocument, stem, bridgeOptions);
        if (!this.owns(id)) return;
        this.patch({ excel: { state: "settled", ...answer } });
        if (answer.outcome !== "cancelled") savedSomething = true;
      } catch (error) {
        this.patchOwned(id, { excel: failedFile(error) });
      }
    } finally {
      if (this.owns(id)) this.finishSave(id, saveId, savedSomething);
    }
  }

  private finishSave(reportId: number, saveId: number, savedSomething: boolean): void {
    const after = this.state as ReportState;
    const wanted = after.includeXlsx ? [after.pdf, after.excel] : [after.pdf];
    const complete = savedSomething && after.error === null && wanted.every(fileVerified);
    const filenames = wanted.flatMap((file) => ("filename" in file ? [file.filename] : []));
    this.patch({
      saving: false,
      saveReceipt: complete
        ? { id: saveId, reportId, filenames, visibleAtCompletion: after.visible }
        : null,
    });
  }

  async print(): Promise<void> {
    const current = this.state;
    if (this.disposed || !current || this.documentBusy(current)) return;
    const id = current.id;
    this.patch({ printing: true, error: null });
    try {
      await this.deps.print(current.document as ReportDocument, current.stem);
    } catch (error) {
      this.patchOwned(id, { error: errorMessage(error) });
    } finally {
      this.patchOwned(id, { printing: false });
    }
  }

  /** A remounted workflow starts empty and works again. */
  activate(): void {
    this.disposed = false;
  }

  dispose(): void {
    this.disposed = true;
    this.controller.abort();
    this.state = null;
    this.request = null;
    this.replacement = null;
    this.excelDocument = null;
    this.listeners.clear();
  }
}

/**
 * One workflow per scope (user id + ":" + factory id) and notify function; its report session
 * lives while it is mounted.
 */
export function useReportWorkflow(
  scope: string,
  notify: (name: string) => void,
  deps: Partial<Omit<ReportWorkflowDeps, "notify">> = {},
): { workflow: ReportWorkflow; state: ReportState | null } {
  // The dependencies are fixed for the workflow's life; a test hands them in once.
  const workflow = useMemo(
    () => new ReportWorkflow({ ...deps, notify }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [scope, notify],
  );
  useEffect(() => {
    workflow.activate();
    const endSession = beginReportSession();
    return () => {
      endSession();
      workflow.dispose();
    };
  }, [workflow]);
  const state = useSyncExternalStore(
    workflow.subscribe,
    workflow.getSnapshot,
    workflow.getSnapshot,
  );
  return { workflow, state };
}
