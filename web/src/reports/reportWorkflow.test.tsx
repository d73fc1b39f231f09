import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import type { SaveReportOptions, SaveResult } from "./reportBridge";
import {
  REQUEST_STOPPED,
  ReportWorkflow,
  useReportWorkflow,
  WAITING_STOPPED,
  type ReportRequest,
  type ReportWorkflowDeps,
} from "./reportWorkflow";
import {
  ReportCancelled,
  type ReportDocument,
  type ReportJobRef,
  type ReportStageCallback,
} from "./reportTypes";

const PDF: ReportDocument = {
  filename: "ZUVO-shift-2026-12-15.pdf",
  bytes: new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x2d]),
  format: "pdf",
  xlsxId: "x1",
};
const XLSX: ReportDocument = { ...PDF, filename: "copy.xlsx", format: "xlsx", xlsxId: null };
const JOB: ReportJobRef = { gatewayUid: "GW1", factoryId: "f1", jobId: "j1", waitMinutes: 3 };

const saved = (filename: string, verified = true): SaveResult => ({
  outcome: "saved",
  filename,
  folder: "/reports",
  token: `token-${filename}`,
  verified,
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A request whose preparation the scenario finishes, fails or leaves waiting by hand. */
function request(name: string, includeXlsx = false) {
  let finish: (document: ReportDocument) => void = () => {};
  let onStage: ReportStageCallback = () => {};
  const prepare = vi.fn(
    (signal: AbortSignal, stage: ReportStageCallback) =>
      new Promise<ReportDocument>((resolve, reject) => {
        finish = resolve;
        onStage = stage;
        signal.addEventListener("abort", () => reject(new ReportCancelled()));
      }),
  );
  const req: ReportRequest = {
    name,
    scope: `${name} scope`,
    includeXlsx,
    gatewayUid: "GW1",
    factoryId: "f1",
    prepare,
  };
  return {
    req,
    prepare,
    finish: async (document: ReportDocument = PDF) => {
      finish(document);
      await settle();
    },
    stage: (job: ReportJobRef) =>
      onStage({ kind: "background", waitMinutes: 3, status: "queued", job }),
  };
}

/** A workflow whose bridge and client are stand-ins; Save As answers come from `saveAnswers`. */
function harness() {
  const saveAnswers: SaveResult[] = [];
  const deps = {
    save: vi.fn(
      async (document: ReportDocument, _stem: string, _options: SaveReportOptions) =>
        saveAnswers.shift() ?? saved(`r.${document.format}`),
    ),
    excel: vi.fn(async () => XLSX),
    resume: vi.fn(async (_job: ReportJobRef) => PDF),
    open: vi.fn(async () => {}),
    print: vi.fn(async () => {}),
    notify: vi.fn(),
  } satisfies ReportWorkflowDeps;
  const workflow = new ReportWorkflow(deps);
  const state = () => {
    const snapshot = workflow.getSnapshot();
    if (!snapshot) throw new Error("no report");
    return snapshot;
  };
  /** Starts a report and brings it to a ready, previewed PDF. */
  const ready = async (name = "Shift A", includeXlsx = false) => {
    const r = request(name, includeXlsx);
    workflow.start(r.req);
    await r.finish();
    workflow.documentPreview(PDF, "valid");
    return r;
  };
  return { workflow, deps, saveAnswers, state, ready };
}

type Harness = ReturnType<typeof harness>;

afterEach(() => {
  cleanup();
  removeFakeShell();
});

describe("ReportWorkflow", () => {
  it.each<[string, (h: Harness) => Promise<void>]>([
    [
      "a second request while the first still works only brings the window forward",
      async ({ workflow, state }) => {
        const first = request("Shift A");
        const second = request("Shift B");
        expect(workflow.start(first.req)).toBe(true);
        workflow.hide();
        expect(workflow.start(second.req)).toBe(false);
        expect(second.prepare).not.toHaveBeenCalled();
        expect(state()).toMatchObject({ name: "Shift A", phase: "working", visible: true });
      },
    ],
    [
      "a second request over an unsaved PDF asks first: keeping changes nothing, discarding starts it",
      async ({ workflow, state, ready }) => {
        await ready("Shift A");
        const before = state();
        const second = request("Shift B");
        expect(workflow.start(second.req)).toBe(false);
        const asked = state().replacement;
        expect(asked).toMatchObject({ name: "Shift B", scope: "Shift B scope" });
        workflow.cancelReplacement(asked?.id ?? -1);
        expect(state()).toEqual({ ...before, visible: true });
        workflow.start(second.req);
        const again = state().replacement?.id ?? -1;
        workflow.confirmReplacement(again - 1);
        expect(state().name).toBe("Shift A");
        workflow.confirmReplacement(again);
        expect(state()).toMatchObject({ name: "Shift B", phase: "working", replacement: null });
        expect(state().id).not.toBe(before.id);
        expect(second.prepare).toHaveBeenCalledTimes(1);
      },
    ],
    [
      "a cancelled Save As for the PDF saves no spreadsheet and gives no receipt; saving again asks for the PDF again",
      async ({ workflow, deps, saveAnswers, state, ready }) => {
        await ready("Shift A", true);
        saveAnswers.push({ outcome: "cancelled" });
        await workflow.save();
        expect(state()).toMatchObject({
          pdf: { state: "settled", outcome: "cancelled" },
          excel: { state: "idle" },
          saving: false,
          saveReceipt: null,
        });
        expect(deps.excel).not.toHaveBeenCalled();
        await workflow.save({ saveAs: true });
        expect(
          deps.save.mock.calls.map(([doc, stem, options]) => [doc.format, stem, options]),
        ).toEqual([
          ["pdf", "ZUVO-shift-2026-12-15", { saveAs: false }],
          ["pdf", "ZUVO-shift-2026-12-15", { saveAs: true }],
          ["xlsx", "ZUVO-shift-2026-12-15", { saveAs: true }],
        ]);
        expect(deps.excel).toHaveBeenCalledWith("GW1", "f1", "x1", expect.any(AbortSignal));
        expect(state().saveReceipt).toMatchObject({
          reportId: state().id,
          filenames: ["r.pdf", "r.xlsx"],
        });
        // A done file is not saved again unless another copy is asked for.
        await workflow.save();
        expect(deps.save).toHaveBeenCalledTimes(3);
      },
    ],
    [
      "a PDF saved but not verified gives no receipt and is not opened",
      async ({ workflow, deps, saveAnswers, state, ready }) => {
        await ready();
        saveAnswers.push(saved("r.pdf", false));
        await workflow.save({ openAfter: true });
        expect(deps.open).not.toHaveBeenCalled();
        expect(state()).toMatchObject({
          pdf: { outcome: "saved", verified: false },
          saveReceipt: null,
        });
        await workflow.save({ openAfter: true, anotherCopy: true });
        expect(deps.open).toHaveBeenCalledWith("token-r.pdf");
        expect(state().saveReceipt).toMatchObject({
          filenames: ["r.pdf"],
          visibleAtCompletion: true,
        });
      },
    ],
    [
      "a PDF that arrives while the window is hidden is announced once",
      async ({ workflow, deps }) => {
        const r = request("Night shift");
        workflow.start(r.req);
        workflow.hide();
        await r.finish();
        expect(deps.notify).toHaveBeenCalledWith("Night shift");
        workflow.show();
        workflow.hide();
        await settle();
        expect(deps.notify).toHaveBeenCalledTimes(1);
      },
    ],
    [
      "after stop during a background job, resume waits for the same job and downloads it",
      async ({ workflow, deps, state }) => {
        const r = request("Shift A");
        workflow.start(r.req);
        r.stage(JOB);
        const id = state().id;
        workflow.stop();
        await settle();
        expect(state()).toMatchObject({ phase: "stopped", error: WAITING_STOPPED, job: JOB });
        workflow.resume();
        expect(state()).toMatchObject({ phase: "working", error: null });
        await settle();
        expect(deps.resume).toHaveBeenCalledWith(
          JOB,
          expect.any(AbortSignal),
          expect.any(Function),
        );
        expect(state()).toMatchObject({
          id,
          phase: "ready",
          document: PDF,
          stem: "ZUVO-shift-2026-12-15",
        });
      },
    ],
    [
      "a stop before any job says nothing was saved, and its late answer is dropped",
      async ({ workflow, state }) => {
        const r = request("Shift A");
        workflow.start(r.req);
        workflow.stop();
        await r.finish();
        expect(state()).toMatchObject({ phase: "stopped", error: REQUEST_STOPPED, document: null });
        workflow.resume();
        expect(state().phase).toBe("stopped");
      },
    ],
    [
      "a spreadsheet where a PDF is due fails the report",
      async ({ workflow, state }) => {
        const r = request("Shift A");
        workflow.start(r.req);
        await r.finish(XLSX);
        expect(state()).toMatchObject({
          phase: "failed",
          error: "The server did not return the requested PDF. Please try again.",
        });
      },
    ],
  ])("%s", async (_case, scenario) => {
    await scenario(harness());
  });
});

function Probe({ onState }: { onState: (w: ReturnType<typeof useReportWorkflow>) => void }) {
  onState(useReportWorkflow("u1:f1", notifyNothing));
  return null;
}
const notifyNothing = () => {};

describe("useReportWorkflow", () => {
  it("begins the report session on mount, ends it and empties the workflow on unmount", async () => {
    const shell = installFakeShell({
      "plugin:report-files|begin_session": "s1",
      "plugin:report-files|end_session": null,
    });
    const seen = { current: null as ReturnType<typeof useReportWorkflow> | null };
    const view = render(<Probe onState={(w) => (seen.current = w)} />);
    await act(settle);
    expect(shell.commands()).toEqual(["plugin:report-files|begin_session"]);
    const r = request("Shift A");
    act(() => void seen.current?.workflow.start(r.req));
    expect(seen.current?.state?.name).toBe("Shift A");
    const workflow = seen.current?.workflow;
    view.unmount();
    await settle();
    expect(shell.invoke).toHaveBeenLastCalledWith("plugin:report-files|end_session", {
      session: "s1",
    });
    expect(workflow?.getSnapshot()).toBeNull();
    expect(workflow?.start(request("Shift B").req)).toBe(false);
  });
});
