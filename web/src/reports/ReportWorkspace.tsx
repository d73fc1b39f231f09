// The window one report lives in while the user keeps working: progress, then the preview beside
// the save panel, reduced to a status control when hidden. It draws the workflow's snapshot only.
import {
  Component,
  lazy,
  Suspense,
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
  type RefObject,
} from "react";
import { Icon } from "../theme/controls/controls";
import { FOCUSABLE_SELECTOR, useFocusTrap } from "../theme/controls/useFocusTrap";
import { isDesktopShell } from "../runtime/shell";
import { CheckMark, ReportBuilders } from "./ReportBuilders";
import { ReportFileOptionsPanel } from "./ReportFileOptions";
import {
  canPrintReports,
  openSavedReportPdf,
  reportFileNameProblem,
  revealReportLocation,
} from "./reportBridge";
import {
  ELAPSED_TICK_MS,
  elapsedText,
  fileOutcomeLine,
  primarySaveLabel,
  reportActivity,
  savePanelTexts,
  statusControlTexts,
  waitHelpText,
  workingHeading,
  workingText,
} from "./reportWindowTexts";
import {
  everyWantedFileDone,
  fileDone,
  fileVerified,
  type FileState,
  type ReportState,
  type ReportWorkflow,
} from "./reportWorkflow";
import { useSaveCelebration } from "./useSaveCelebration";
import "./reportWorkspace.css";

export { reportActivity };

export const PREVIEW_CRASHED =
  "Preview is unavailable in this system webview. You can still save and open the PDF.";

const ReportPdfPreview = lazy(() =>
  import("./ReportPdfPreview").then((module) => ({ default: module.ReportPdfPreview })),
);

export interface ReportWorkspaceProps {
  workflow: ReportWorkflow;
  state: ReportState;
  backgroundRef: RefObject<HTMLElement | null>;
  covered: boolean;
  themeVars: Readonly<Record<string, string>>;
  skin: string;
  theme: string;
  onClose: () => void;
}

function usePageHidden(): boolean {
  const [hidden, setHidden] = useState(() => document.visibilityState === "hidden");
  useEffect(() => {
    const update = () => setHidden(document.visibilityState === "hidden");
    document.addEventListener("visibilitychange", update);
    return () => document.removeEventListener("visibilitychange", update);
  }, []);
  return hidden;
}

/** Time since the report started, ticking each second while it works and the page shows. */
function useElapsed(startedAtMs: number, running: boolean): number {
  const [nowMs, setNowMs] = useState(Date.now);
  useEffect(() => {
    if (!running) return;
    setNowMs(Date.now());
    const timer = setInterval(() => setNowMs(Date.now()), ELAPSED_TICK_MS);
    return () => clearInterval(timer);
  }, [running]);
  return nowMs - startedAtMs;
}

interface ActionButtonProps {
  secondary?: boolean;
  disabled?: boolean;
  onClick: () => void;
  children: ReactNode;
}

function ActionButton({ secondary, children, ...rest }: ActionButtonProps) {
  return (
    <button type="button" className={secondary ? "zuv-btn zuv-btn-secondary" : "zuv-btn"} {...rest}>
      {children}
    </button>
  );
}

interface QuestionProps {
  title: string;
  message: string;
  keep: string;
  discard: string;
  onKeep: () => void;
  onDiscard: () => void;
}

function Question({ title, message, keep, discard, onKeep, onDiscard }: QuestionProps) {
  const boxRef = useRef<HTMLDivElement>(null);
  // Each popup answers once: a second click on the way out is ignored.
  const answered = useRef(false);
  const once = (answer: () => void) => () => {
    if (answered.current) return;
    answered.current = true;
    answer();
  };
  useFocusTrap(boxRef);
  return (
    <div
      ref={boxRef}
      className="report-confirm-popup"
      role="alertdialog"
      aria-modal="true"
      aria-label={title}
      onKeyDown={(event) => {
        if (event.key !== "Escape") return;
        event.stopPropagation();
        once(onKeep)();
      }}
    >
      <h3>{title}</h3>
      <p>{message}</p>
      <ActionButton secondary onClick={once(onKeep)}>
        {keep}
      </ActionButton>
      <ActionButton onClick={once(onDiscard)}>{discard}</ActionButton>
    </div>
  );
}

interface FileRowProps {
  name: string;
  file: FileState;
  onReveal: (token: string) => void;
}

function FileRow({ name, file, onReveal }: FileRowProps) {
  const saved = file.state === "settled" && file.outcome === "saved" ? file : null;
  return (
    <div className="report-file-row">
      <strong>{name}</strong>
      <span>{fileOutcomeLine(file)}</span>
      {saved && (
        <small className="report-file-folder" title={saved.folder}>
          {saved.folder}
        </small>
      )}
      {saved && fileVerified(file) && (
        <button
          type="button"
          className="zuv-btn zuv-btn-icon zuv-btn-secondary"
          aria-label={`Open ${name} destination folder`}
          title={`Open ${name} destination folder`}
          onClick={() => onReveal(saved.token)}
        >
          <Icon name="folder_open" />
        </button>
      )}
    </div>
  );
}

interface PreviewBoundaryProps {
  onCrash: () => void;
  children: ReactNode;
}

/** A preview that throws while drawing leaves the window and its save buttons working. */
class PreviewBoundary extends Component<PreviewBoundaryProps, { crashed: boolean }> {
  state = { crashed: false };

  static getDerivedStateFromError() {
    return { crashed: true };
  }

  componentDidCatch() {
    this.props.onCrash();
  }

  render() {
    if (this.state.crashed) return <p className="report-preview-message">{PREVIEW_CRASHED}</p>;
    return this.props.children;
  }
}

/**
 * Focus moves into the window while it shows and goes back to where it was, or to the
 * workspace's first control when that element is gone.
 */
function useWindowFocus(
  windowRef: RefObject<HTMLElement | null>,
  backgroundRef: RefObject<HTMLElement | null>,
  shown: boolean,
) {
  useEffect(() => {
    if (!shown) return;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const background = backgroundRef.current;
    windowRef.current?.querySelector<HTMLElement>(FOCUSABLE_SELECTOR)?.focus();
    return () => {
      if (before?.isConnected && !before.closest("[inert]")) return before.focus();
      background?.querySelector<HTMLElement>(FOCUSABLE_SELECTOR)?.focus();
    };
  }, [shown, windowRef, backgroundRef]);
}

export function ReportWorkspace(props: ReportWorkspaceProps) {
  const { workflow, state, covered } = props;
  const pageHidden = usePageHidden();
  const celebration = useSaveCelebration(state, covered, pageHidden);
  const [closeAsked, setCloseAsked] = useState(false);
  // Held per report, so that a replacing report asks its own preview.
  const [unavailableFor, setUnavailableFor] = useState<number | null>(null);
  const previewUnavailable = unavailableFor === state.id;
  const [actionStatus, setActionStatus] = useState<string | null>(null);
  const working = state.phase === "working";
  const ready = state.phase === "ready";
  const failed = state.phase === "failed";
  const elapsedMs = useElapsed(state.startedAtMs, working && !pageHidden);
  const inShell = isDesktopShell();
  const busy = state.saving || state.printing || state.replacement !== null;
  const documentFailed = state.documentError !== null;
  const checking = state.documentStatus === "checking";
  const saveBlocked =
    busy || checking || documentFailed || reportFileNameProblem(state.stem) !== null;
  const questionOpen = closeAsked || state.replacement !== null;

  const closeAction = () => {
    if (working) return workflow.hide();
    if (ready && !everyWantedFileDone(state)) return setCloseAsked(true);
    workflow.discard();
    if (!workflow.getSnapshot()) props.onClose();
  };

  // React 18 has no typed inert prop; the attribute is set directly.
  const windowRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    windowRef.current?.toggleAttribute("inert", questionOpen);
  });

  const shown = state.visible && !covered;
  useEffect(() => {
    if (!shown) return;
    const background = props.backgroundRef.current;
    background?.setAttribute("inert", "");
    return () => background?.removeAttribute("inert");
  }, [shown, props.backgroundRef]);
  useWindowFocus(windowRef, props.backgroundRef, shown);

  const runFileAction = (action: () => Promise<void>) => {
    setActionStatus(null);
    action().catch((error: unknown) =>
      setActionStatus(error instanceof Error ? error.message : String(error)),
    );
  };
  const reveal = (token: string) => runFileAction(() => revealReportLocation(token));
  const markUnavailable = (unavailable: boolean) => {
    setUnavailableFor(unavailable ? state.id : null);
    if (state.document)
      workflow.documentPreview(state.document, unavailable ? "unavailable" : "valid");
  };

  if (covered) return null;

  if (!state.visible) {
    const texts = statusControlTexts(state);
    return (
      // Takes no focus: it comes back whenever a prompt over it closes, and focus stays where
      // the user was.
      <button type="button" className="report-status-control" onClick={() => workflow.show()}>
        <Icon name="description" />
        <span>{texts.title}</span>
        <small>{texts.line}</small>
        <Icon name="arrow_forward" />
      </button>
    );
  }

  const panel = savePanelTexts(state);
  const savedPdf = fileVerified(state.pdf) ? state.pdf : null;
  const save = () => void workflow.save(everyWantedFileDone(state) ? { anotherCopy: true } : {});

  return (
    <div
      className="report-theme"
      style={props.themeVars as CSSProperties}
      data-skin={props.skin}
      data-theme={props.theme}
    >
      <div className="report-overlay">
        <div
          className={`report-workspace${ready ? " report-workspace-ready" : ""}`}
          role="dialog"
          aria-modal={!questionOpen}
          aria-label={state.name}
          data-report-paused={pageHidden ? "" : undefined}
          ref={windowRef}
          onKeyDown={(event) => {
            if (event.key !== "Escape" || questionOpen) return;
            // Taken here, so the workspace does not close a layer under this one with it.
            event.preventDefault();
            closeAction();
          }}
        >
          <header className="report-workspace-header">
            <Icon name="description" />
            <span>REPORT GENERATOR</span>
            <h2>{state.name}</h2>
            <small>{state.scope}</small>
            <button
              type="button"
              className="zuv-btn zuv-btn-icon zuv-btn-secondary"
              aria-label={working ? "Hide report" : "Close report preview"}
              disabled={busy}
              onClick={closeAction}
            >
              <Icon name="close" />
            </button>
          </header>
          {ready && state.document ? (
            <div className="report-ready-body">
              <div className="report-preview-region">
                <PreviewBoundary key={state.id} onCrash={() => markUnavailable(true)}>
                  <Suspense
                    fallback={<p className="report-preview-message">Preparing PDF preview…</p>}
                  >
                    <ReportPdfPreview
                      document={state.document}
                      onUnavailable={markUnavailable}
                      onInvalid={(sentence) => workflow.rejectDocument(state.document!, sentence)}
                    />
                  </Suspense>
                </PreviewBoundary>
              </div>
              <aside className="report-save-panel">
                <h3>
                  {documentFailed && <Icon name="error" />}
                  {checking && !documentFailed && (
                    <span className="report-activity-spinner" aria-hidden="true" />
                  )}
                  {panel.title}
                </h3>
                <p>{panel.help}</p>
                <ReportFileOptionsPanel
                  stem={state.stem}
                  onChange={(stem) => workflow.rename(stem)}
                  includeXlsx={state.includeXlsx}
                  disabled={busy}
                />
                <div className="report-file-results" aria-live="polite">
                  <FileRow name="PDF" file={state.pdf} onReveal={reveal} />
                  {state.includeXlsx && (
                    <FileRow name="Excel" file={state.excel} onReveal={reveal} />
                  )}
                </div>
                {savedPdf && (
                  <ActionButton
                    secondary
                    disabled={documentFailed}
                    onClick={() => runFileAction(() => openSavedReportPdf(savedPdf.token))}
                  >
                    Open PDF
                  </ActionButton>
                )}
                {previewUnavailable && inShell && !documentFailed && !fileDone(state.pdf) && (
                  <ActionButton
                    secondary
                    disabled={saveBlocked}
                    onClick={() => void workflow.save({ openAfter: true })}
                  >
                    Save and open PDF
                  </ActionButton>
                )}
                {inShell && (
                  <ActionButton
                    secondary
                    disabled={saveBlocked}
                    onClick={() => void workflow.save({ saveAs: true, anotherCopy: true })}
                  >
                    Save As…
                  </ActionButton>
                )}
                {state.printing && (
                  <p>Choose your printer and settings in the native print options.</p>
                )}
                {(actionStatus ?? state.error) && (
                  <p className="report-error">{actionStatus ?? state.error}</p>
                )}
              </aside>
            </div>
          ) : (
            <div className="report-working-body" data-failed={failed ? "" : undefined}>
              {working ? <ReportBuilders /> : <Icon name={failed ? "error" : "description"} />}
              <h3>{workingHeading(state)}</h3>
              <p>{workingText(state)}</p>
              {working ? (
                <div className="report-wait-feedback">
                  <p role="status">
                    <span className="report-activity-spinner" aria-hidden="true" />
                    {reportActivity(state)}
                  </p>
                  <p>Request in progress · Elapsed {elapsedText(elapsedMs)}</p>
                  <p>{waitHelpText(state.stage, elapsedMs)}</p>
                </div>
              ) : (
                <p>{reportActivity(state)}</p>
              )}
            </div>
          )}
          <footer className="report-workspace-footer">
            {working && (
              <ActionButton secondary onClick={() => workflow.stop()}>
                {state.job ? "Stop waiting" : "Stop request"}
              </ActionButton>
            )}
            {!working && !failed && (
              <ActionButton secondary disabled={busy} onClick={closeAction}>
                Close report
              </ActionButton>
            )}
            {state.job && (state.phase === "stopped" || failed) && (
              <ActionButton secondary onClick={() => workflow.resume()}>
                Resume status
              </ActionButton>
            )}
            {ready && (
              <>
                <ActionButton secondary onClick={() => workflow.hide()}>
                  Keep working
                </ActionButton>
                {canPrintReports() && (
                  <ActionButton
                    secondary
                    disabled={busy || checking || documentFailed}
                    onClick={() => void workflow.print()}
                  >
                    <Icon name="print" />
                    {state.printing ? "Print options…" : "Print"}
                  </ActionButton>
                )}
                <ActionButton disabled={saveBlocked} onClick={save}>
                  {primarySaveLabel(state, inShell)}
                </ActionButton>
              </>
            )}
            {failed && <ActionButton onClick={closeAction}>Close report</ActionButton>}
            {(working || state.phase === "stopped") && (
              <ActionButton onClick={() => workflow.hide()}>
                Hide and keep working
                <Icon name="arrow_forward" />
              </ActionButton>
            )}
          </footer>
        </div>
        {celebration && !questionOpen && (
          <div className="report-save-success-layer" role="status">
            <div className="report-save-success" aria-label="Report saved">
              <CheckMark />
              <strong>Report saved</strong>
              <span>{celebration.filenames.join(" · ")}</span>
            </div>
          </div>
        )}
        {state.replacement && (
          <Question
            title="Replace unsaved preview?"
            message={`Generate ${state.replacement.name} for ${state.replacement.scope}? This will discard the unsaved files in the current preview.`}
            keep="Keep current preview"
            discard="Discard and generate new preview"
            onKeep={() => workflow.cancelReplacement(state.replacement!.id)}
            onDiscard={() => workflow.confirmReplacement(state.replacement!.id)}
          />
        )}
        {closeAsked && (
          <Question
            title="Close without saving?"
            message="The downloaded preview will be discarded. Keep it open to save your PDF, or discard it to close."
            keep="Keep preview"
            discard="Discard preview"
            onKeep={() => setCloseAsked(false)}
            onDiscard={() => {
              setCloseAsked(false);
              workflow.discard();
              if (!workflow.getSnapshot()) props.onClose();
            }}
          />
        )}
      </div>
    </div>
  );
}
