import { authErrorText } from "../authErrorText";
import { useState } from "react";
import { AccountApiError, accountSignIn } from "../accountApi";
import { errorMessage } from "../../runtime/errorFacts";
import { CodeBoxes } from "./CodeBoxes";
import { minutesSecondsText, useCountdown } from "./countdown";
import { LinkButton, PrimaryButton, type StatusTone } from "../../theme/controls/controls";

export const CODE_SEND_FAILED_TEXT = "We couldn't send a code just now. Try again in a minute.";
const CODE_SIGN_IN_FAILED_TEXT = "We couldn't sign you in just now. Try again in a minute.";

export interface MailCodeState {
  email: string;
  resendInS: number;
  minutes: number;
}

const seconds = (value: unknown, fallback: number) =>
  typeof value === "number" && Number.isFinite(value) && value > 0 ? value : fallback;

export function waitFrom(error: unknown): number {
  return error instanceof AccountApiError ? seconds(error.data.retry_after_s, 60) : 60;
}

export function triesLeftText(error: unknown): string {
  // The token sign-in after the code can fail in the service's own words.
  if (!(error instanceof AccountApiError)) return authErrorText(error, CODE_SIGN_IN_FAILED_TEXT);
  const left = error.data.tries_left;
  if (typeof left === "number" && Number.isFinite(left) && left > 0)
    return `${error.message} ${left} ${left === 1 ? "try" : "tries"} left.`;
  return error.message;
}

export interface EmailCodeSignInProps {
  state: MailCodeState;
  busy: string | null;
  run: (name: string, action: () => Promise<void>) => Promise<void>;
  setStatus: (tone: StatusTone, text: string) => void;
  finishWithToken: (token: string, email: string) => Promise<void>;
  onUsePassword: () => void;
}

export function EmailCodeSignIn({
  state,
  busy,
  run,
  setStatus,
  finishWithToken,
  onUsePassword,
}: EmailCodeSignInProps) {
  const [digits, setDigits] = useState<string[]>(() => Array(6).fill(""));
  const [countdown, startCountdown] = useCountdown(state.resendInS);

  const verify = (code: string) =>
    run("code-verify", async () => {
      try {
        const answer = await accountSignIn("code_verify", { email: state.email, code });
        await finishWithToken(
          String(answer.token ?? ""),
          typeof answer.email === "string" && answer.email ? answer.email : state.email,
        );
      } catch (error) {
        setDigits(Array(6).fill(""));
        setStatus("err", triesLeftText(error));
      }
    });

  const resend = () =>
    run("code-resend", async () => {
      try {
        const answer = await accountSignIn("code_start", { email: state.email });
        startCountdown(seconds(answer.resend_in_s, 60));
        setDigits(Array(6).fill(""));
        setStatus("ok", "A new code is on its way. The one before it no longer works.");
      } catch (error) {
        if (error instanceof AccountApiError && error.code === "too_many_tries")
          startCountdown(waitFrom(error));
        setStatus("err", errorMessage(error) || CODE_SEND_FAILED_TEXT);
      }
    });

  return (
    <div className="zuvo-auth-stack">
      <p className="zuvo-auth-text">
        We sent a 6-digit code to <span className="zuvo-auth-mono">{state.email}</span>. It works
        for {state.minutes} minutes.
      </p>
      <CodeBoxes
        value={digits}
        onChange={setDigits}
        kind="six"
        label="6-digit code"
        autoFocus
        disabled={busy !== null}
        onComplete={verify}
      />
      <PrimaryButton
        label="Sign in"
        busyLabel="Signing in…"
        fullWidth
        busy={busy === "code-verify"}
        disabled={digits.some((d) => !d)}
        onClick={() => void verify(digits.join(""))}
      />
      <div className="zuvo-auth-row">
        {countdown > 0 ? (
          <span className="zuvo-auth-note">Send a new code in {minutesSecondsText(countdown)}</span>
        ) : (
          <LinkButton onClick={() => void resend()} disabled={busy !== null}>
            {busy === "code-resend" ? "Sending…" : "Send a new code"}
          </LinkButton>
        )}
      </div>
      <p className="zuvo-auth-note">
        Look in Spam too. Codes are for factory owners; ZUVO staff sign in with their password.
      </p>
      <div className="zuvo-auth-foot">
        <LinkButton onClick={onUsePassword}>Use my password instead</LinkButton>
      </div>
    </div>
  );
}
