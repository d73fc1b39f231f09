// The window one report lives in while the user keeps working: progress, then the preview beside
// the save panel, reduced to a status control when hidden. It draws the workflow's snapshot only.
import {
  lazy,
  Suspense,
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
  type RefObject,
} from "react";
import { Icon } from "../account/signin/controls";
import { isDesktopShell } from "../runtime/shell";
import { ReportFileOptionsPanel } from "./ReportFileOptions";
import { canPrintReports, reportFileNameProblem } from "./reportBridge";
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
  type FileState,
  type ReportState,
  type ReportWorkflow,
} from "./reportWorkflow";
import { useSaveCelebration } from "./useSaveCelebration";

export { reportActivity };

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
  autoFocus?: boolean;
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
  return (
    <div
      className="report-confirm-popup"
      role="alertdialog"
      aria-modal="true"
      aria-label={title}
      onKeyDown={(event) => {
        if (event.key !== "Escape") return;
        event.stopPropagation();
        onKeep();
      }}
    >
      <h3>{title}</h3>
      <p>{message}</p>
      <ActionButton secondary autoFocus onClick={onKeep}>
        {keep}
      </ActionButton>
      <ActionButton onClick={onDiscard}>{discard}</ActionButton>
    </div>
  );
}

function FileRow({ name, file }: { name: string; file: FileState }) {
  return (
    <div className="report-file-row">
      <strong>{name}</strong>
      <span>{fileOutcomeLine(file)}</span>
    </div>
  );
}

export function ReportWorkspace(props: ReportWorkspaceProps) {
  const { workflow, state, covered } = props;
  const pageHidden = usePageHidden();
  const celebration = useSaveCelebration(state, covered, pageHidden);
  const [closeAsked, setCloseAsked] = useState(false);
  const [previewUnavailable, setPreviewUnavailable] = useState(false);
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

  useEffect(() => {
    if (!state.visible || covered) return;
    const background = props.backgroundRef.current;
    background?.setAttribute("inert", "");
    return () => background?.removeAttribute("inert");
  }, [state.visible, covered, props.backgroundRef]);

  if (covered) return null;

  if (!state.visible) {
    const texts = statusControlTexts(state);
    return (
      <button
        type="button"
        className="report-status-control"
        autoFocus
        onClick={() => workflow.show()}
      >
        <Icon name="description" />
        <span>{texts.title}</span>
        <small>{texts.line}</small>
        <Icon name="arrow_forward" />
      </button>
    );
  }

  const panel = savePanelTexts(state);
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
            if (event.key === "Escape" && !questionOpen) closeAction();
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
                <Suspense fallback={<p>Preparing PDF preview…</p>}>
                  <ReportPdfPreview
                    document={state.document}
                    onUnavailable={(unavailable) => {
                      setPreviewUnavailable(unavailable);
                      workflow.documentPreview(
                        state.document!,
                        unavailable ? "unavailable" : "valid",
                      );
                    }}
                    onInvalid={(sentence) => workflow.rejectDocument(state.document!, sentence)}
                  />
                </Suspense>
              </div>
              <aside className="report-save-panel">
                <h3>{panel.title}</h3>
                <p>{panel.help}</p>
                <ReportFileOptionsPanel
                  stem={state.stem}
                  onChange={(stem) => workflow.rename(stem)}
                  includeXlsx={state.includeXlsx}
                  disabled={busy}
                />
                <div className="report-file-results" aria-live="polite">
                  <FileRow name="PDF" file={state.pdf} />
                  {state.includeXlsx && <FileRow name="Excel" file={state.excel} />}
                </div>
                {previewUnavailable &&
                  inShell &&
                  !documentFailed &&
                  !everyWantedFileDone(state) && (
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
                {state.error && <p className="report-error">{state.error}</p>}
              </aside>
            </div>
          ) : (
            <div className="report-working-body">
              <Icon name={failed ? "error" : "description"} />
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
              <Icon name="check_circle" />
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
