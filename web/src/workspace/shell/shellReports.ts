// The shell's one report workflow for this user and factory, and its two signals: the "ready"
// toast for a report finished behind a hidden window, and print availability.
import { useCallback, useEffect, useMemo, useRef } from "react";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import { setReportPrintAvailable } from "../../reports/reportBridge";
import { reportStarters, type ReportStarters } from "../../reports/reportRequests";
import { useReportWorkflow, type ReportWorkflow } from "../../reports/reportWorkflow";
import type { Toast } from "../toasts";

type ToastSink = (toast: Omit<Toast, "id">) => void;

function reportReadyToast(name: string): Omit<Toast, "id"> {
  return {
    kind: "info",
    title: "Report ready",
    body: `${name} is ready. Open the report status control to preview and save it.`,
  };
}

/**
 * The toast queue comes from the view model, which is built after the workflow it reads, so the
 * notice goes through `toastSink`, which the shell points at the current queue.
 */
export function useShellReportWorkflow(scope: string, locked: boolean, tvMode: boolean) {
  const toastSink = useRef<ToastSink>(() => {});
  const notify = useCallback((name: string) => toastSink.current(reportReadyToast(name)), []);
  const { workflow, state } = useReportWorkflow(scope, notify);
  useEffect(() => {
    setReportPrintAvailable(!locked && !tvMode).catch((error: unknown) =>
      workflow.printAvailabilityFailed(error),
    );
  }, [locked, tvMode, workflow]);
  return { workflow, state, toastSink };
}

/** The report starters for this user's factory and gateways, on the server-corrected clock. */
export function useReportStarters(
  workflow: ReportWorkflow,
  factoryId: string,
  gateways: readonly string[],
  shiftConfig: FactoryShiftConfig,
  serverNow: () => number,
): ReportStarters {
  return useMemo(
    () =>
      reportStarters({
        factoryId,
        gateways,
        shiftConfig,
        serverNow,
        start: (request) => workflow.start(request),
      }),
    [workflow, factoryId, gateways, shiftConfig, serverNow],
  );
}
