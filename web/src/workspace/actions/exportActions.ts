// Saves started from the workspace: what the user is told afterwards, and the support report.
import type { SaveOutcome } from "../../runtime/saveFile";
import {
  buildDiagnosticReport,
  diagnosticReportFileName,
  type DiagnosticReportInput,
} from "../diagnosticReport";
import type { Toast } from "../toasts";

/** The info toast after a save; `thing` names what was saved ("chart picture"). */
export function saveOutcomeToast(
  title: string,
  thing: string,
  outcome: SaveOutcome,
): Omit<Toast, "id"> {
  const body =
    outcome === "cancelled"
      ? "Export cancelled — nothing was saved."
      : outcome === "downloaded"
        ? `Your browser is downloading the ${thing}.`
        : `The ${thing} is saved where you chose.`;
  return { kind: "info", title, body };
}

export interface DiagnosticsExport {
  read: () => DiagnosticReportInput;
  saveTextFile: (fileName: string, text: string) => Promise<SaveOutcome>;
  pushToast: (toast: Omit<Toast, "id">) => void;
  reportFailure: (title: string, error: unknown) => void;
}

export async function exportDiagnostics(host: DiagnosticsExport): Promise<void> {
  try {
    const input = host.read();
    const outcome = await host.saveTextFile(
      diagnosticReportFileName(input.nowMs),
      buildDiagnosticReport(input),
    );
    host.pushToast(saveOutcomeToast("Support report", "support report", outcome));
  } catch (error) {
    host.reportFailure("Could not save the diagnostic report", error);
  }
}
