import { useEffect, useRef, useState } from "react";
import { formatLongDate, formatTimeSeconds } from "../../runtime/format";
import { WindowButtons } from "../../runtime/WindowButtons";
import { BrandMark } from "../../theme/Brand";
import type { ResolvedTheme, SkinId } from "../../theme/skins";
import { CurrentPasswordField } from "../security/CurrentPasswordField";
import { Icon, LinkButton, PrimaryButton, StatusLine } from "../../theme/controls/controls";
import { isLockGlanceHidden, storeLockGlanceHidden } from "./lockGlanceFlag";
import { lockedAgoText } from "./lockTexts";
import { verifyUnlockPassword } from "./verifyUnlockPassword";
import "../signin/signin.css";
import "../security/security.css";
import "./lock.css";

/** The floor's counts as the floor glance gives them. */
export interface LockGlance {
  running: number;
  stopped: number;
  faulted: number;
  offline: number;
  unknown: number;
  total: number;
  headline: string;
  ink: string;
}

/** The running shift, already worded for the shift box. */
export interface LockShift {
  label: string;
  timeLeft: string;
  /** 0–100: the share of the shift's window that has passed. */
  progress: number;
  window: string;
}

export interface LockScreenProps {
  theme: ResolvedTheme;
  skin: SkinId;
  email: string;
  factoryName: string;
  /** Every machine of the factory, enabled or not. */
  machineCount: number;
  glance: LockGlance;
  shift: LockShift | null;
  gatewaysOnline: number;
  gatewaysTotal: number;
  connectionOnline?: boolean;
  fleetLoading?: boolean;
  fleetError?: string | null;
  lockedAtMs: number;
  nowMs: number;
  onUnlocked: () => void;
  onSignOut: () => void;
  verify?: (password: string) => Promise<void>;
}

export const UNLOCK_CLOSE_DELAY_MS = 760;

type Phase = "locked" | "checking" | "open";

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;

function glanceNote(online: boolean, error: string | null, loading: boolean): string | null {
  if (!online) return "This computer is offline";
  if (error) return "Could not update floor status";
  return loading ? "Updating floor status…" : null;
}

function ShiftBox({ shift }: { shift: LockShift | null }) {
  if (!shift)
    return (
      <section className="zuvo-lock-shift" data-elev="raise">
        <strong>No shift running</strong>
        <p>The floor is between shifts, or no timetable is set up yet.</p>
      </section>
    );
  return (
    <section className="zuvo-lock-shift" data-elev="raise">
      <div className="zuvo-lock-shift-head">
        <strong>{shift.label}</strong>
        <span>{shift.timeLeft}</span>
      </div>
      <div
        className="zuvo-lock-progress"
        role="progressbar"
        aria-label={`${shift.label} progress`}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={shift.progress}
      >
        <span style={{ width: `${shift.progress}%` }} />
      </div>
      <p>{shift.window}</p>
    </section>
  );
}

const COUNTS = [
  ["running", "running"],
  ["stopped", "stopped · no fault"],
  ["faulted", "fault"],
  ["offline", "offline"],
] as const;

function Count({ value, label, wide }: { value: number; label: string; wide?: boolean }) {
  return (
    <div
      className="zuvo-lock-count"
      data-muted={value === 0 ? "" : undefined}
      data-wide={wide ? "" : undefined}
    >
      <b>{value}</b>
      <span>{label}</span>
    </div>
  );
}

interface GlanceProps {
  glance: LockGlance;
  machineCount: number;
  note: string | null;
  gatewaysOnline: number;
  gatewaysTotal: number;
}

function Glance({ glance, machineCount, note, gatewaysOnline, gatewaysTotal }: GlanceProps) {
  const bare = note !== null && machineCount === 0;
  const gateways =
    gatewaysTotal === 0
      ? "No gateway yet"
      : `${gatewaysOnline}/${gatewaysTotal} gateway${gatewaysTotal === 1 ? "" : "s"} reachable`;
  return (
    <section className="zuvo-lock-glance" data-elev="raise" data-testid="lock-glance">
      <strong style={note ? undefined : { color: glance.ink }}>{note ?? glance.headline}</strong>
      {bare ? null : (
        <>
          <div className="zuvo-lock-counts">
            {COUNTS.map(([key, label]) => (
              <Count key={key} value={glance[key]} label={label} />
            ))}
            {glance.unknown > 0 ? (
              <Count value={glance.unknown} label="status unavailable" wide />
            ) : null}
          </div>
          <p className="zuvo-lock-foot">
            {machineCount > 0 ? <span>{plural(glance.total, "machine")}</span> : null}
            <span>{note ? "Based on last received readings" : gateways}</span>
          </p>
        </>
      )}
    </section>
  );
}

/** Covers the window until the account's password opens it again; the floor keeps running. */
export function LockScreen(props: LockScreenProps) {
  const { connectionOnline = true, fleetLoading = false, fleetError = null } = props;
  const verify = props.verify ?? verifyUnlockPassword;
  const [password, setPassword] = useState("");
  const [capsLock, setCapsLock] = useState(false);
  const [phase, setPhase] = useState<Phase>("locked");
  const [error, setError] = useState("");
  const [shakes, setShakes] = useState(0);
  const [glanceHidden, setGlanceHidden] = useState(isLockGlanceHidden);
  const closeTimer = useRef<ReturnType<typeof setTimeout>>();
  const phaseRef = useRef<Phase>("locked");
  const onUnlocked = useRef(props.onUnlocked);
  onUnlocked.current = props.onUnlocked;
  useEffect(() => () => clearTimeout(closeTimer.current), []);

  const enter = (next: Phase) => {
    phaseRef.current = next;
    setPhase(next);
  };
  const unlock = async () => {
    if (phaseRef.current !== "locked") return;
    enter("checking");
    setError("");
    const typed = password;
    setPassword("");
    try {
      await verify(typed);
    } catch (failure) {
      enter("locked");
      setError((failure instanceof Error && failure.message) || "Could not unlock.");
      setShakes((n) => n + 1);
      return;
    }
    enter("open");
    closeTimer.current = setTimeout(() => onUnlocked.current(), UNLOCK_CLOSE_DELAY_MS);
  };
  const toggleGlance = () => {
    storeLockGlanceHidden(!glanceHidden);
    setGlanceHidden(!glanceHidden);
  };

  const factory = props.factoryName.trim() || "Your factory";
  const note = glanceNote(connectionOnline, fleetError, fleetLoading);
  const open = phase === "open";
  return (
    <div
      className="zuvo-lock"
      data-surface="bg"
      data-theme={props.theme}
      data-skin={props.skin}
      data-open={open ? "" : undefined}
      data-testid="lock-screen"
      role="dialog"
      aria-modal="true"
      aria-label="Screen locked"
    >
      <div className="zuvo-lock-top" data-zuvo-drag-region="">
        <span className="zuvo-lock-state">
          <Icon name="lock" />
          <strong>Screen locked</strong>
          <span>{lockedAgoText(props.lockedAtMs, props.nowMs)}</span>
        </span>
        <WindowButtons />
      </div>
      <div className="zuvo-lock-body">
        <div className="zuvo-lock-floor">
          <p className="zuvo-lock-factory">{factory}</p>
          <p className="zuvo-lock-clock">{formatTimeSeconds(props.nowMs)}</p>
          <p className="zuvo-lock-date">{formatLongDate(props.nowMs)}</p>
          <ShiftBox shift={props.shift} />
          {glanceHidden || open ? null : (
            <Glance
              glance={props.glance}
              machineCount={props.machineCount}
              note={note}
              gatewaysOnline={props.gatewaysOnline}
              gatewaysTotal={props.gatewaysTotal}
            />
          )}
        </div>
        <div
          key={shakes}
          className={`zuvo-auth-dialog zuvo-lock-panel${shakes > 0 ? " zuvo-auth-shake" : ""}`}
          data-elev="raise"
        >
          <BrandMark size={36} />
          {open ? (
            <div className="zuvo-lock-welcome" role="status">
              <span className="zuvo-lock-ring" aria-hidden="true">
                <Icon name="check" />
              </span>
              <h1>Welcome back</h1>
              <p>Opening your floor…</p>
            </div>
          ) : (
            <form onSubmit={(e) => e.preventDefault()}>
              <h1>Enter your password</h1>
              <p className="zuvo-auth-message">Your floor kept running while you were away.</p>
              <p className="zuvo-lock-email">{props.email}</p>
              {/* A new password's autocomplete keeps browsers from filling in a saved one. */}
              <CurrentPasswordField
                label="PASSWORD"
                value={password}
                onChange={setPassword}
                placeholder="Your password"
                autoComplete="new-password"
                autoFocus
                onEnter={() => void unlock()}
                onCapsLock={setCapsLock}
              />
              {capsLock ? (
                <div className="zuvo-auth-note" data-tone="warn">
                  Caps Lock is on.
                </div>
              ) : null}
              <StatusLine tone="err" text={error} />
              <PrimaryButton
                label="Unlock"
                busyLabel="Checking…"
                busy={phase === "checking"}
                fullWidth
                onClick={() => void unlock()}
              />
              <div className="zuvo-lock-links">
                <LinkButton onClick={props.onSignOut}>Sign out instead</LinkButton>
                <LinkButton onClick={toggleGlance}>
                  {glanceHidden ? "Show floor status here" : "Hide floor status"}
                </LinkButton>
              </div>
            </form>
          )}
        </div>
      </div>
    </div>
  );
}
