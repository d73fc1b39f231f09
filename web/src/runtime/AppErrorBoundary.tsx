// The top-level boundary: a crashed screen is replaced by a restart screen
// instead of a blank window.
import { Component, useState, type ErrorInfo, type ReactNode } from "react";
import { logError } from "./errorLog";
import { isDesktopShell } from "./shell";
import { windowControls } from "./windowControls";
import "./runtimeScreens.css";

const DETAIL_LINES = 6;

function firstLines(text: string | null | undefined): string {
  return (text ?? "")
    .split("\n")
    .filter((line) => line.trim() !== "")
    .slice(0, DETAIL_LINES)
    .join("\n");
}

export function crashDetailsText(
  error: unknown,
  componentStack: string | null | undefined,
): string {
  const err = error instanceof Error ? error : new Error(String(error));
  return `${err.name}: ${err.message}\n${firstLines(err.stack)}\n${firstLines(componentStack)}`;
}

type CopyLabel = "Copy the details" | "Copied" | "Select the text below instead";

interface CrashScreenProps {
  details: string;
  onRestart: () => void;
  onCloseWindow?: () => void;
}

export function CrashScreen({ details, onRestart, onCloseWindow }: CrashScreenProps) {
  const [copyLabel, setCopyLabel] = useState<CopyLabel>("Copy the details");
  const copy = () => {
    const clipboard = globalThis.navigator?.clipboard;
    if (!clipboard) {
      setCopyLabel("Select the text below instead");
      return;
    }
    clipboard.writeText(details).then(
      () => setCopyLabel("Copied"),
      () => setCopyLabel("Select the text below instead"),
    );
  };
  return (
    <div className="zuvo-crash" role="alert" data-zuvo-drag-region="" data-surface="bg">
      <div className="zuvo-crash-card">
        <h1>Zuvo Vizedov Arozov needs to restart</h1>
        <p>
          Something went wrong inside the app. Nothing on your machines or in your factory records
          has been changed — this is the app on this computer only. Press Restart below and it will
          open again where you left off.
        </p>
        <div className="zuvo-crash-actions">
          <button type="button" className="zuv-btn" onClick={onRestart}>
            Restart the app
          </button>
          <button type="button" className="zuv-btn" onClick={copy}>
            {copyLabel}
          </button>
          {onCloseWindow && (
            <button type="button" className="zuv-btn" onClick={onCloseWindow}>
              Close the window
            </button>
          )}
        </div>
        <pre className="zuvo-crash-details">{details}</pre>
      </div>
    </div>
  );
}

interface AppErrorBoundaryProps {
  children: ReactNode;
  /** Closes the window; by default offered inside the desktop shell only. */
  onCloseWindow?: () => void;
  onRestart?: () => void;
}

interface AppErrorBoundaryState {
  error: unknown;
  componentStack: string | null;
  crashed: boolean;
}

export class AppErrorBoundary extends Component<AppErrorBoundaryProps, AppErrorBoundaryState> {
  state: AppErrorBoundaryState = { error: null, componentStack: null, crashed: false };

  static getDerivedStateFromError(error: unknown): Partial<AppErrorBoundaryState> {
    return { error, crashed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    this.setState({ componentStack: info.componentStack ?? null });
    logError("Screen crashed", error);
    console.error("[Zuvo Vizedov Arozov] crashed:", error);
  }

  render(): ReactNode {
    if (!this.state.crashed) return this.props.children;
    const restart = this.props.onRestart ?? (() => globalThis.location.reload());
    return (
      <CrashScreen
        details={crashDetailsText(this.state.error, this.state.componentStack)}
        onRestart={restart}
        onCloseWindow={
          this.props.onCloseWindow ?? (isDesktopShell() ? windowControls.close : undefined)
        }
      />
    );
  }
}
