// @vitest-environment node
import { describe, expect, it } from "vitest";
import { ReportWorkflow, type FileState, type ReportState } from "./reportWorkflow";
import type { ReportJobRef } from "./reportTypes";
import {
  elapsedText,
  fileOutcomeLine,
  primarySaveLabel,
  reportActivity,
  savePanelTexts,
  statusControlTexts,
  waitHelpText,
} from "./reportWindowTexts";

const JOB: ReportJobRef = { gatewayUid: "G1", jobId: "j1", waitMinutes: 2 };
const SAVED: FileState = {
  state: "settled",
  outcome: "saved",
  filename: "Report.pdf",
  folder: "/home/a",
  token: "t1",
  verified: true,
};
const DOWNLOADED: FileState = { state: "settled", outcome: "downloaded", filename: "Report.pdf" };

// A report just started, as the workflow makes it, with the fields a case sets.
function report(changes: Partial<ReportState> = {}): ReportState {
  const workflow = new ReportWorkflow();
  workflow.start({
    name: "Overall Report",
    scope: "2026-03-02 · Shift 1",
    includeXlsx: false,
    gatewayUid: "G1",
    factoryId: "F1",
    prepare: () => new Promise(() => {}),
  });
  return { ...workflow.getSnapshot()!, ...changes };
}

describe("reportActivity", () => {
  it.each<[string, Partial<ReportState>, string]>([
    [
      "a rejected document",
      { phase: "ready", documentError: "bad" },
      "Invalid PDF · generate the report again",
    ],
    ["ready", { phase: "ready" }, "PDF ready to preview and save"],
    ["failed", { phase: "failed", job: JOB }, "Report could not be completed"],
    ["stopped with a job", { phase: "stopped", job: JOB }, "Waiting stopped"],
    ["stopped without a job", { phase: "stopped" }, "Request stopped"],
    ["the shift window", {}, "Preparing the selected report"],
    ["requested", { stage: { kind: "requested" } }, "Waiting for the cloud’s reply"],
    [
      "a running job",
      { stage: { kind: "background", waitMinutes: 2, status: "running", job: JOB } },
      "Generating report in the cloud",
    ],
    [
      "a queued job",
      { stage: { kind: "background", waitMinutes: 2, status: "queued", job: JOB } },
      "Report queued in the cloud",
    ],
    [
      "1,536 bytes downloaded",
      { stage: { kind: "downloading", receivedBytes: 1536 } },
      "Downloading PDF · 2 KB received",
    ],
    ["a download without a count", { stage: { kind: "downloading" } }, "Downloading PDF"],
    [
      "nothing downloaded yet",
      { stage: { kind: "downloading", receivedBytes: 0 } },
      "Downloading PDF · 0 KB received",
    ],
  ])("%s", (_name, changes, line) => {
    expect(reportActivity(report(changes))).toBe(line);
  });
});

describe("file outcome line", () => {
  it.each<[FileState, string]>([
    [{ state: "idle" }, "Not saved yet"],
    [{ state: "saving" }, "Saving the selected file…"],
    [{ state: "failed", error: "Disk full." }, "Disk full."],
    [{ state: "failed", error: "" }, "Could not save. Please try again."],
    [{ state: "settled", outcome: "cancelled" }, "Not saved · Save As was cancelled"],
    [DOWNLOADED, "Download started · Report.pdf"],
    [SAVED, "Saved · Report.pdf"],
    [
      { ...SAVED, verified: false },
      "Saved · Report.pdf · file access could not be verified. Find it in the selected folder.",
    ],
  ])("%j reads %s", (file, line) => {
    expect(fileOutcomeLine(file)).toBe(line);
  });
});

describe("primary save button", () => {
  it.each<[string, Partial<ReportState>, boolean, string]>([
    ["saving", { saving: true }, true, "Saving…"],
    ["nothing saved, shell", {}, true, "Save PDF"],
    ["nothing saved with Excel, shell", { includeXlsx: true }, true, "Save PDF + Excel"],
    ["nothing saved, browser", {}, false, "Download PDF"],
    ["nothing saved with Excel, browser", { includeXlsx: true }, false, "Download PDF + Excel"],
    ["PDF saved, Excel missing", { includeXlsx: true, pdf: SAVED }, true, "Retry Excel"],
    ["both saved", { includeXlsx: true, pdf: SAVED, excel: SAVED }, true, "Save another copy"],
    ["PDF downloaded", { pdf: DOWNLOADED }, false, "Save another copy"],
    ["Save As cancelled", { pdf: { state: "settled", outcome: "cancelled" } }, true, "Save PDF"],
  ])("%s", (_name, changes, inShell, label) => {
    expect(primarySaveLabel(report({ phase: "ready", ...changes }), inShell)).toBe(label);
  });
});

describe("window lines", () => {
  it("name the status control by the report's phase", () => {
    expect(statusControlTexts(report())).toEqual({
      title: "Report generating",
      line: "Overall Report",
    });
    expect(statusControlTexts(report({ phase: "ready" }))).toEqual({
      title: "Report ready",
      line: "Open preview",
    });
    expect(statusControlTexts(report({ phase: "ready", documentError: "bad" })).title).toBe(
      "Report needs attention",
    );
    expect(statusControlTexts(report({ phase: "failed" })).title).toBe("Report status");
  });

  it.each([
    [19_999, "The cloud returns the finished PDF in one reply."],
    [20_000, "Still waiting for the cloud to reply."],
    [59_999, "Still waiting for the cloud to reply."],
    [60_000, "You’ve been waiting for a minute or more."],
  ])("a request open %i ms reads %s…", (elapsedMs, start) => {
    expect(waitHelpText({ kind: "requested" }, elapsedMs).startsWith(start)).toBe(true);
  });

  it("the shift check grows its help after 20 s", () => {
    expect(waitHelpText({ kind: "shift_window" }, 19_000)).toBe(
      "Checking the selected shift before requesting the report.",
    );
    expect(waitHelpText({ kind: "shift_window" }, 21_000)).toMatch(/^The shift information/);
  });

  it.each([
    [0, "0:00"],
    [59_999, "0:59"],
    [61_000, "1:01"],
    [3_725_000, "62:05"],
    [-5, "0:00"],
  ])("elapsed %i ms reads %s", (ms, text) => {
    expect(elapsedText(ms)).toBe(text);
  });

  it("the save panel tells a rejected, a checked and a checking document apart", () => {
    expect(savePanelTexts(report({ documentStatus: "invalid", documentError: "Broken." }))).toEqual(
      { title: "Report file is invalid", help: "Broken." },
    );
    expect(savePanelTexts(report({ documentStatus: "checking" })).title).toBe("Checking PDF");
    expect(savePanelTexts(report({ documentStatus: "unavailable" })).title).toBe("Ready to review");
  });
});
