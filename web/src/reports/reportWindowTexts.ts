// The report window's lines, worked out from the workflow's snapshot alone, so the window only
// draws them.
import { everyWantedFileDone, fileDone, type FileState, type ReportState } from "./reportWorkflow";
import type { ReportStage } from "./reportTypes";

export const CELEBRATION_MS = 1_680;
export const ELAPSED_TICK_MS = 1_000;
export const WAIT_LONGER_MS = 20_000;
export const WAIT_MINUTE_MS = 60_000;

/** The one line of what the report is doing. */
export function reportActivity(state: ReportState): string {
  if (state.documentError) return "Invalid PDF · generate the report again";
  if (state.phase === "ready") return "PDF ready to preview and save";
  if (state.phase === "failed") return "Report could not be completed";
  if (state.phase === "stopped") return state.job ? "Waiting stopped" : "Request stopped";
  const stage = state.stage;
  switch (stage.kind) {
    case "shift_window":
      return "Preparing the selected report";
    case "requested":
      return "Waiting for the cloud’s reply";
    case "background":
      return stage.status === "running"
        ? "Generating report in the cloud"
        : "Report queued in the cloud";
    case "downloading":
      return stage.receivedBytes === undefined
        ? "Downloading PDF"
        : `Downloading PDF · ${Math.ceil(stage.receivedBytes / 1024)} KB received`;
  }
  return "Saving the selected file";
}

const UNVERIFIED_TAIL = " · file access could not be verified. Find it in the selected folder.";

/** The outcome line of one file row. */
export function fileOutcomeLine(file: FileState): string {
  switch (file.state) {
    case "idle":
      return "Not saved yet";
    case "saving":
      return "Saving the selected file…";
    case "failed":
      return file.error || "Could not save. Please try again.";
  }
  switch (file.outcome) {
    case "cancelled":
      return "Not saved · Save As was cancelled";
    case "downloaded":
      return `Download started · ${file.filename}`;
    case "saved":
      return `Saved · ${file.filename}${file.verified ? "" : UNVERIFIED_TAIL}`;
  }
}

/** The hidden window's status control: its title and small line. */
export function statusControlTexts(state: ReportState): { title: string; line: string } {
  const title = state.documentError
    ? "Report needs attention"
    : state.phase === "ready"
      ? "Report ready"
      : state.phase === "working"
        ? "Report generating"
        : "Report status";
  return { title, line: state.phase === "ready" ? "Open preview" : state.name };
}

/** Minutes and seconds, as "m:ss". */
export function elapsedText(elapsedMs: number): string {
  const seconds = Math.max(0, Math.floor(elapsedMs / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

/** The help line under the wait feedback, which changes as the wait grows. */
export function waitHelpText(stage: ReportStage, elapsedMs: number): string {
  switch (stage.kind) {
    case "requested":
      if (elapsedMs >= WAIT_MINUTE_MS)
        return "You’ve been waiting for a minute or more. The request is still open. Keep waiting, hide this window, or stop the request.";
      if (elapsedMs >= WAIT_LONGER_MS)
        return "Still waiting for the cloud to reply. Larger reports or a busy service can take longer. You can hide this window and keep working.";
      return "The cloud returns the finished PDF in one reply. Detailed progress isn’t available for this request.";
    case "background":
      return "We’ll keep checking the cloud job. Hiding this window keeps that wait active; Stop waiting does not cancel the cloud job.";
    case "downloading":
      return "Receiving the finished PDF. We’ll open its preview when the download completes.";
    case "shift_window":
      return elapsedMs >= WAIT_LONGER_MS
        ? "The shift information is taking longer to arrive. You can hide this window while the request remains open."
        : "Checking the selected shift before requesting the report.";
  }
}

/** The working body's heading. */
export function workingHeading(state: ReportState): string {
  if (state.phase === "working") return "Making your report.";
  if (state.phase === "stopped") return "You can keep working.";
  return "The report needs attention.";
}

export function workingText(state: ReportState): string {
  return state.error ?? "You can keep working. We’ll let you know when the PDF is ready.";
}

/** The ready footer's primary button, by what is saved and where the page runs. */
export function primarySaveLabel(state: ReportState, inShell: boolean): string {
  if (state.saving) return "Saving…";
  if (everyWantedFileDone(state)) return "Save another copy";
  if (fileDone(state.pdf) && state.includeXlsx) return "Retry Excel";
  const verb = inShell ? "Save" : "Download";
  return state.includeXlsx ? `${verb} PDF + Excel` : `${verb} PDF`;
}

/** The save panel's title and help line. */
export function savePanelTexts(state: ReportState): { title: string; help: string } {
  if (state.documentError) return { title: "Report file is invalid", help: state.documentError };
  if (state.documentStatus === "checking")
    return { title: "Checking PDF", help: "Checking the downloaded document before saving." };
  return { title: "Ready to review", help: "Your PDF is generated. Save it when you’re ready." };
}
