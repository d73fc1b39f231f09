import { useEffect, useState } from "react";
import type { BootstrapPhase } from "../account/accountBootstrap";
import { Icon } from "../theme/controls/controls";
import { APP_VERSION } from "../runtime/appVersion";
import { readLastSession } from "../runtime/lastSession";
import { WindowButtons } from "../runtime/WindowButtons";
import { BrandLogo } from "../theme/Brand";
import type { ResolvedTheme, SkinId } from "../theme/skins";
import {
  CONNECT_STEPS,
  connectingHeading,
  connectingLine,
  ELAPSED_TICK_MS,
  LEAVE_CLASS_MS,
  LEAVE_DONE_MS,
  memoryCard,
  nextShownIndex,
  STEP_MOVE_MS,
  stepLabel,
  stepState,
  targetStepIndex,
  troubleNotice,
} from "./connecting";
import "./app.css";

export interface ConnectingScreenProps {
  theme: ResolvedTheme;
  skin: SkinId;
  phase: BootstrapPhase;
  floorReady: boolean;
  onDone?: () => void;
  onRetry: () => void;
  onSignOut?: () => void;
}

function useOnline(): boolean {
  const [online, setOnline] = useState(() => navigator.onLine !== false);
  useEffect(() => {
    const on = () => setOnline(true);
    const off = () => setOnline(false);
    window.addEventListener("online", on);
    window.addEventListener("offline", off);
    return () => {
      window.removeEventListener("online", on);
      window.removeEventListener("offline", off);
    };
  }, []);
  return online;
}

function useElapsedMs(): { elapsedMs: number; nowMs: number } {
  const [mountedAt] = useState(() => Date.now());
  const [nowMs, setNowMs] = useState(mountedAt);
  useEffect(() => {
    const timer = setInterval(() => setNowMs(Date.now()), ELAPSED_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return { elapsedMs: nowMs - mountedAt, nowMs };
}

function useShownStep(target: number): number {
  const [shown, setShown] = useState(0);
  useEffect(() => {
    if (shown >= target) return;
    const timer = setTimeout(() => setShown((s) => nextShownIndex(s, target)), STEP_MOVE_MS);
    return () => clearTimeout(timer);
  }, [shown, target]);
  return shown;
}

function useLeave(allDone: boolean, onDone: (() => void) | undefined): boolean {
  const [leaving, setLeaving] = useState(false);
  useEffect(() => {
    if (!allDone || !onDone) return;
    const mark = setTimeout(() => setLeaving(true), LEAVE_CLASS_MS);
    const done = setTimeout(onDone, LEAVE_DONE_MS);
    return () => {
      clearTimeout(mark);
      clearTimeout(done);
      setLeaving(false);
    };
  }, [allDone, onDone]);
  return leaving;
}

const STEP_TAGS = { done: "DONE", running: "NOW", waiting: null } as const;

/** Covers the window from start-up until the first floor has loaded. */
export function ConnectingScreen({
  theme,
  skin,
  phase,
  floorReady,
  onDone,
  onRetry,
  onSignOut,
}: ConnectingScreenProps) {
  const [summary] = useState(() => readLastSession());
  const online = useOnline();
  const { elapsedMs, nowMs } = useElapsedMs();
  const shown = useShownStep(targetStepIndex(phase, floorReady));
  const allDone = shown >= CONNECT_STEPS.length;
  const leaving = useLeave(allDone, onDone);
  const provisioning = phase === "provisioning";
  const notice = troubleNotice({ online, elapsedMs, provisioning, allDone });
  const memory = memoryCard(summary, nowMs);

  return (
    <div
      className={`zuvo-conn${leaving ? " zuvo-conn-leave" : ""}`}
      data-surface="bg"
      data-theme={theme}
      data-skin={skin}
      data-testid="connecting-screen"
    >
      <div className="zuvo-conn-top" data-zuvo-drag-region="">
        <span className="zuvo-conn-top-gap" />
        <WindowButtons />
      </div>
      <div className="zuvo-conn-column">
        <BrandLogo width={124} />
        <h1 className="zuvo-conn-heading">{connectingHeading(summary)}</h1>
        <p className="zuvo-conn-line">{connectingLine(allDone, provisioning)}</p>
        <ol className="zuvo-conn-steps">
          {CONNECT_STEPS.map((step, index) => {
            const state = stepState(index, shown);
            const tag = STEP_TAGS[state];
            return (
              <li key={step.key} className="zuvo-conn-step" data-state={state}>
                <span className="zuvo-conn-mark" aria-hidden="true">
                  {state === "done" ? (
                    <Icon name="check" />
                  ) : state === "running" ? (
                    <span className="zuvo-conn-arc" />
                  ) : null}
                </span>
                <span className="zuvo-conn-label">{stepLabel(step.key, phase)}</span>
                {tag ? <span className="zuvo-conn-tag">{tag}</span> : null}
              </li>
            );
          })}
        </ol>
        {memory ? (
          <div className="zuvo-conn-memory" data-elev="soft">
            <span className="zuvo-conn-cap">LAST TIME YOU WERE HERE</span>
            <span>
              <strong className="zuvo-conn-count">{memory.count}</strong> {memory.noun} ·{" "}
              {memory.ago}
            </span>
            {memory.gateways ? <span>{memory.gateways}</span> : null}
          </div>
        ) : null}
        {notice ? (
          <div className="zuvo-conn-notice" role="status" data-tone={notice.tone}>
            <Icon name={notice.tone === "offline" ? "wifi_off" : "schedule"} />
            <div>
              <strong>{notice.title}</strong>
              <p>{notice.body}</p>
              <div className="zuvo-conn-actions">
                <button
                  type="button"
                  className="zuv-btn zuv-btn-m zuv-btn-secondary"
                  onClick={onRetry}
                >
                  <Icon name="refresh" />
                  Try again
                </button>
                {onSignOut && online ? (
                  <button
                    type="button"
                    className="zuv-btn zuv-btn-m zuv-btn-secondary"
                    onClick={onSignOut}
                  >
                    <Icon name="logout" />
                    Sign out
                  </button>
                ) : null}
              </div>
            </div>
          </div>
        ) : null}
      </div>
      <div className="zuvo-conn-foot">{`ZCS ${APP_VERSION}`}</div>
    </div>
  );
}
