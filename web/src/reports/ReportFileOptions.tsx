// The file-options panel of the report set-up dialog and the report window: the file name, where
// it goes, and in the desktop app the folder buttons.
import { useEffect, useId, useMemo, useRef, useState } from "react";
import { Icon } from "../theme/controls/controls";
import { useFocusTrap } from "../theme/controls/useFocusTrap";
import { errorMessage } from "../runtime/errorFacts";
import { desktopPlatform } from "../runtime/platform";
import { isDesktopShell } from "../runtime/shell";
import {
  chooseReportDestination,
  getReportDestination,
  REPORT_NAME_INPUT_MAX,
  reportFileNameProblem,
  revealReportLocation,
  type Destination,
} from "./reportBridge";
import "./reportFileOptions.css";

export interface ReportFileOptionsProps {
  stem: string;
  onChange: (stem: string) => void;
  includeXlsx: boolean;
  disabled?: boolean;
}

const FOLDERS_UNAVAILABLE = "Folder actions are unavailable. Please try again in the desktop app.";

function helpText(problem: string | null, desktop: boolean, includeXlsx: boolean): string {
  if (problem) return problem;
  if (desktop && desktopPlatform() === "windows")
    return "Save opens Save As for each file. The chosen folder is the starting location; confirm the final name and location after reviewing.";
  if (desktop)
    return "Choose a folder for this session, or choose the final location in Save As after reviewing.";
  return includeXlsx
    ? "PDF and Excel are separate browser downloads."
    : "Your browser manages the final download location.";
}

export function ReportFileOptions({
  stem,
  onChange,
  includeXlsx,
  disabled,
}: ReportFileOptionsProps) {
  const [desktop] = useState(isDesktopShell);
  const [destination, setDestination] = useState<Destination | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const helpId = useId();
  const inputId = useId();

  useEffect(() => {
    let live = true;
    getReportDestination().then(
      (answer) => live && setDestination(answer),
      () => live && setStatus(FOLDERS_UNAVAILABLE),
    );
    return () => {
      live = false;
    };
  }, []);

  const run = (action: () => Promise<void>) => {
    setRunning(true);
    setStatus(null);
    action()
      .catch((error: unknown) => setStatus(errorMessage(error) || FOLDERS_UNAVAILABLE))
      .finally(() => setRunning(false));
  };
  const choose = () =>
    run(async () => {
      const chosen = await chooseReportDestination();
      if (chosen) setDestination(chosen);
    });
  const reveal = () => run(() => revealReportLocation());

  const problem = reportFileNameProblem(stem);
  const folder = destination?.folder ?? null;
  const buttonsOff = running || disabled === true;

  return (
    <div className="report-file-options">
      <label className="report-label" htmlFor={inputId}>
        File name
      </label>
      <div className="report-name-field">
        <input
          id={inputId}
          className="report-name-input"
          type="text"
          value={stem}
          maxLength={REPORT_NAME_INPUT_MAX}
          disabled={disabled}
          aria-invalid={problem !== null}
          aria-describedby={helpId}
          onChange={(event) => onChange(event.target.value)}
        />
        <span className="report-name-suffix">.pdf</span>
      </div>
      <p id={helpId} className={problem ? "report-help report-error" : "report-help"}>
        {helpText(problem, desktop, includeXlsx)}
      </p>
      <div className="report-destination">
        <span className="report-label">Save destination</span>
        <span className="report-destination-text" title={folder ?? undefined}>
          {desktop ? (folder ?? "Choose in Save As") : "Your browser’s download location"}
        </span>
        {desktop && folder !== null && destination?.available === false && (
          <span className="report-error">This folder is unavailable. Choose another folder.</span>
        )}
      </div>
      {desktop && (
        <div className="report-folder-actions">
          <button
            type="button"
            className="zuv-btn zuv-btn-s zuv-btn-secondary"
            disabled={buttonsOff}
            onClick={choose}
          >
            <Icon name="drive_file_move" />
            {folder !== null ? "Change" : "Choose"}
          </button>
          {destination?.available === true && (
            <button
              type="button"
              className="zuv-btn zuv-btn-s zuv-btn-secondary zuv-btn-icon"
              aria-label="Open selected folder"
              title="Open selected folder"
              disabled={buttonsOff}
              onClick={reveal}
            >
              <Icon name="folder_open" />
            </button>
          )}
        </div>
      )}
      {status && (
        <p className="report-error" role="status">
          {status}
        </p>
      )}
    </div>
  );
}

/** The panel inside its dialog, with focus kept in that dialog. */
export function ReportFileOptionsPanel(props: ReportFileOptionsProps) {
  const own = useRef<HTMLDivElement>(null);
  const dialog = useMemo(
    () => ({
      get current() {
        return own.current?.closest<HTMLElement>('[role="dialog"]') ?? null;
      },
    }),
    [],
  );
  useFocusTrap(dialog);
  return (
    <div ref={own}>
      <ReportFileOptions {...props} />
    </div>
  );
}
