import { authErrorText } from "../authErrorText";
import { useState } from "react";
import { AccountApiError, accountFirstSignIn } from "../accountApi";
import { NewPasswordField } from "../NewPasswordField";
import { passwordProblem } from "../passwordPolicy";
import { EMAIL_PATTERN, rememberAccount } from "../rememberedAccounts";
import { signInWithPassword } from "../signIn";
import { errorMessage } from "../../runtime/errorFacts";
import { SUPPORT_PHONE_TEXT } from "../../runtime/externalLinks";
import { CodeBoxes } from "./CodeBoxes";
import { minutesSecondsText, useCountdown } from "./countdown";
import {
  FormField,
  Icon,
  LinkButton,
  PrimaryButton,
  StatusLine,
  type StatusTone,
} from "../../theme/controls/controls";
import { isCompleteSetupCode, SETUP_CODE_LENGTH } from "./setupCode";
import type { FirstSignInStep } from "./signInSteps";
import { useActionRunner } from "./useActionRunner";

export const FOREIGN_CODE_TEXT =
  "These codes only use 2–9 and H K M R W X Y, so nothing looks or sounds alike. Check that character again.";
const TOOK_TOO_LONG_TEXT = "That took too long. Type the code from Zuvo again.";

type Kind = "handover" | "recovery";
interface StartAnswer {
  stepToken: string;
  email: string;
  kind: Kind;
  emailCodeMinutes: number;
  factoryName: string;
  displayName: string;
}
interface Status {
  tone: StatusTone;
  text: string;
}

const codeOf = (error: unknown) => (error instanceof AccountApiError ? error.code : "");
const positive = (v: unknown, fallback: number) =>
  typeof v === "number" && Number.isFinite(v) && v > 0 ? v : fallback;
const text = (v: unknown) => (typeof v === "string" ? v : "");
const kindOf = (v: unknown): Kind => (v === "recovery" ? "recovery" : "handover");

export interface FirstSignInFlowProps {
  step: FirstSignInStep;
  goTo: (step: FirstSignInStep, back?: boolean) => void;
  initialEmail: string;
  keepSignedIn: boolean;
  onSignedIn: () => void;
  onBackToSignIn: () => void;
  /** The entry animation of the step, by the direction of the last move. */
  stepClass: string;
}

export function FirstSignInFlow({
  step,
  goTo,
  initialEmail,
  keepSignedIn,
  onSignedIn,
  onBackToSignIn,
  stepClass,
}: FirstSignInFlowProps) {
  const { busy, run } = useActionRunner();
  const [email, setEmail] = useState(initialEmail);
  const [code, setCode] = useState<string[]>(() => Array(SETUP_CODE_LENGTH).fill(""));
  const [foreign, setForeign] = useState(false);
  const [emailCode, setEmailCode] = useState<string[]>(() => Array(6).fill(""));
  const [password, setPassword] = useState("");
  const [start, setStart] = useState<StartAnswer | null>(null);
  const [finishedKind, setFinishedKind] = useState<Kind>("handover");
  const [status, setStatusState] = useState<Status | null>(null);
  const [serverReason, setServerReason] = useState<string | null>(null);
  const [countdown, startCountdown] = useCountdown();

  const setStatus = (tone: StatusTone, t: string) => setStatusState({ tone, text: t });
  const move = (next: FirstSignInStep, carried: Status | null = null, back = false) => {
    setStatusState(carried);
    goTo(next, back);
  };
  const done = (kind: Kind) => {
    setFinishedKind(kind);
    move("done");
  };
  const expired = (error: unknown) =>
    move("code", { tone: "err", text: errorMessage(error) || TOOK_TOO_LONG_TEXT }, true);
  const account = start?.email || email.trim();
  const context = {
    role: "owner",
    email: account,
    factoryName: start?.factoryName ?? "",
    displayName: start?.displayName ?? "",
  };

  const begin = () =>
    run("start", async () => {
      try {
        const answer = await accountFirstSignIn("start", {
          email: email.trim(),
          code: code.join(""),
        });
        setStart({
          stepToken: text(answer.step_token),
          email: text(answer.email) || email.trim().toLowerCase(),
          kind: kindOf(answer.kind),
          emailCodeMinutes: positive(answer.email_code_minutes, 10),
          factoryName: text(answer.factory_name),
          displayName: text(answer.display_name),
        });
        setEmailCode(Array(6).fill(""));
        startCountdown(positive(answer.resend_in_s, 60));
        move("email");
      } catch (error) {
        const data = error instanceof AccountApiError ? error.data : {};
        if (
          codeOf(error) === "email_not_sent" &&
          typeof data.step_token === "string" &&
          data.step_token
        ) {
          const lower = email.trim().toLowerCase();
          setStart({
            stepToken: data.step_token,
            email: lower,
            kind: "handover",
            emailCodeMinutes: 10,
            factoryName: "",
            displayName: "",
          });
          setEmailCode(Array(6).fill(""));
          startCountdown(60);
          move("email", { tone: "warn", text: errorMessage(error) });
        } else if (codeOf(error) === "already_finished") {
          done(kindOf(data.kind));
        } else {
          setStatus(
            "err",
            errorMessage(error) || "We couldn't check that code. Try again in a minute.",
          );
        }
      }
    });

  const resend = () =>
    run("resend", async () => {
      if (!start) return;
      try {
        const answer = await accountFirstSignIn("resend", {
          email: start.email,
          step_token: start.stepToken,
        });
        startCountdown(positive(answer.resend_in_s, 60));
        setStatus("ok", "A new code is on its way. Look in Spam too.");
      } catch (error) {
        if (codeOf(error) === "already_finished") done(start.kind);
        else if (error instanceof AccountApiError && error.status === 410) expired(error);
        else setStatus("err", errorMessage(error) || "We couldn't send the code just now.");
      }
    });

  const verifyEmail = (typed: string) =>
    run("verify", async () => {
      if (!start) return;
      try {
        await accountFirstSignIn("verify_email", {
          email: start.email,
          step_token: start.stepToken,
          email_code: typed,
        });
        move("password");
      } catch (error) {
        if (codeOf(error) === "already_finished") return done(start.kind);
        setEmailCode(Array(6).fill(""));
        if (codeOf(error) === "step_expired") expired(error);
        else setStatus("err", errorMessage(error) || "We couldn't check that code.");
      }
    });

  const savePassword = () =>
    run("save", async () => {
      if (!start) return;
      try {
        const answer = await accountFirstSignIn("set_password", {
          email: start.email,
          step_token: start.stepToken,
          password,
        });
        done(kindOf(answer.kind));
      } catch (error) {
        const c = codeOf(error);
        if (c === "already_finished") done(start.kind);
        else if (c === "password_refused") setServerReason(errorMessage(error));
        else if (c === "step_expired") expired(error);
        else
          setStatus(
            "err",
            errorMessage(error) || "We couldn't save your password. Try again in a minute.",
          );
      }
    });

  const openFactory = () =>
    run("open", async () => {
      try {
        const outcome = await signInWithPassword(account, password, keepSignedIn);
        if (outcome === "unverified")
          throw new Error("Your email is not confirmed yet. Start again with your code.");
        if (keepSignedIn) rememberAccount(account);
        onSignedIn();
      } catch (error) {
        setStatus("err", authErrorText(error, "Sign in with your new password."));
      }
    });

  const stepHead = (n: number, what: string, back: FirstSignInStep) => (
    <div className="zuvo-auth-step-head">
      <button
        type="button"
        className="zuv-btn zuv-btn-s zuv-btn-secondary"
        onClick={() => move(back, null, true)}
      >
        <Icon name="arrow_back" />
        Back
      </button>
      <span className="zuvo-auth-cap">{`STEP ${n} OF 3 · ${what}`}</span>
    </div>
  );
  const statusLine = status ? <StatusLine tone={status.tone} text={status.text} /> : null;

  // The flow keeps its state across its steps; only the step's own frame is redrawn, so it animates.
  const stepBody = () => {
    if (step === "intro") {
      return (
        <div className="zuvo-auth-stack">
          <h2 className="zuvo-auth-title">Got a code from Zuvo?</h2>
          <p className="zuvo-auth-text">
            When Zuvo sets up your factory, they give you a 12-character code. Use it once, with
            your email, to make your own password.
          </p>
          <PrimaryButton label="I have my code" fullWidth onClick={() => move("code")} />
          <LinkButton onClick={onBackToSignIn}>Back to sign in</LinkButton>
          <p className="zuvo-auth-note">{`No code yet? Call or WhatsApp Zuvo on ${SUPPORT_PHONE_TEXT}`}</p>
        </div>
      );
    }
    if (step === "code") {
      const ready = EMAIL_PATTERN.test(email.trim()) && isCompleteSetupCode(code.join(""));
      return (
        <div className="zuvo-auth-stack">
          {stepHead(1, "YOUR CODE", "intro")}
          <h2 className="zuvo-auth-title">Enter your code from Zuvo</h2>
          <p className="zuvo-auth-text">
            Capitals or small letters both work. You can paste the whole code into any box.
          </p>
          <FormField
            label="YOUR EMAIL"
            type="email"
            value={email}
            onChange={setEmail}
            mono
            autoComplete="username"
            autoFocus={!email}
          />
          <div className="zuvo-auth-label">12-CHARACTER CODE</div>
          <CodeBoxes
            value={code}
            onChange={setCode}
            kind="code"
            label="12-character code"
            onForeign={setForeign}
            autoFocus={Boolean(email)}
          />
          {foreign ? <StatusLine tone="warn" text={FOREIGN_CODE_TEXT} /> : null}
          {statusLine}
          <PrimaryButton
            label="Continue"
            busyLabel="Checking…"
            fullWidth
            busy={busy === "start"}
            disabled={!ready}
            onClick={() => void begin()}
          />
          <p className="zuvo-auth-note">
            Code not working? It stops working after <span className="zuvo-auth-mono">30</span>{" "}
            days, or once a password is made. Ask Zuvo for a new one.
          </p>
        </div>
      );
    }
    if (step === "email") {
      return (
        <div className="zuvo-auth-stack">
          {stepHead(2, "YOUR EMAIL", "code")}
          <h2 className="zuvo-auth-title">Check your email</h2>
          <p className="zuvo-auth-text">{`We sent a 6-digit code to ${account}. It shows this email is really yours.`}</p>
          <CodeBoxes
            value={emailCode}
            onChange={setEmailCode}
            kind="six"
            label="6-digit code"
            autoFocus
            disabled={busy !== null}
          />
          {countdown > 0 ? (
            <span className="zuvo-auth-note">{`Didn't get it? Send again in ${minutesSecondsText(countdown)}`}</span>
          ) : (
            <LinkButton onClick={() => void resend()} disabled={busy !== null}>
              {busy === "resend" ? "Sending…" : "Didn't get it? Send again"}
            </LinkButton>
          )}
          {statusLine}
          <PrimaryButton
            label="Continue"
            busyLabel="Checking…"
            fullWidth
            busy={busy === "verify"}
            disabled={emailCode.some((d) => !d)}
            onClick={() => void verifyEmail(emailCode.join(""))}
          />
          <p className="zuvo-auth-note">{`Look in Spam too. The code works for ${start?.emailCodeMinutes ?? 10} minutes.`}</p>
        </div>
      );
    }
    if (step === "password") {
      const policyOk = passwordProblem(password, context) === null;
      return (
        <div className="zuvo-auth-stack">
          {stepHead(3, "YOUR PASSWORD", "email")}
          <h2 className="zuvo-auth-title">Make your password</h2>
          <p className="zuvo-auth-text">
            At least 12 characters. A short sentence you'll remember works well — no symbols needed.
          </p>
          <NewPasswordField
            value={password}
            onChange={(v) => {
              setPassword(v);
              setServerReason(null);
            }}
            context={context}
            serverReason={serverReason}
            autoFocus
          />
          {statusLine}
          <PrimaryButton
            label="Save password"
            busyLabel="Saving…"
            fullWidth
            busy={busy === "save"}
            disabled={!policyOk}
            onClick={() => void savePassword()}
          />
          <p className="zuvo-auth-note">You can paste from a password manager.</p>
        </div>
      );
    }
    const recovery = finishedKind === "recovery";
    return (
      <div className="zuvo-auth-stack">
        <Icon name={recovery ? "lock_open" : "rocket_launch"} className="zuvo-auth-done-icon" />
        <span className="zuvo-auth-cap">PASSWORD SAVED</span>
        <h2 className="zuvo-auth-title">You're back in</h2>
        <p className="zuvo-auth-text">
          {recovery
            ? "Your own password is set, and every other computer and phone was signed out."
            : `${start?.factoryName || "Your factory"} is set up and ready. A short walkthrough shows you where everything is.`}
        </p>
        <div className="zuvo-auth-box" data-elev="in">
          <span className="zuvo-auth-cap">SIGNED IN AS</span>
          <span className="zuvo-auth-mono">{account}</span>
        </div>
        {statusLine}
        {password ? (
          <>
            <PrimaryButton
              label={recovery ? "Open my factory" : "Start the walkthrough"}
              busyLabel="Opening…"
              fullWidth
              busy={busy === "open"}
              onClick={() => void openFactory()}
            />
            {status?.tone === "err" ? (
              <LinkButton onClick={onBackToSignIn}>Go to sign in with your new password</LinkButton>
            ) : null}
          </>
        ) : (
          <PrimaryButton
            label="Sign in with your new password"
            fullWidth
            onClick={onBackToSignIn}
          />
        )}
      </div>
    );
  };
  return (
    <div key={step} className={stepClass} data-step={`code-${step}`}>
      {stepBody()}
    </div>
  );
}
