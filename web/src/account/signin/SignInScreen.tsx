import { useCallback, useEffect, useRef, useState } from "react";
import { AccountApiError, accountSignIn } from "../accountApi";
import { authErrorText } from "../authErrorText";
import {
  accountAvatarGradient,
  accountInitials,
  EMAIL_PATTERN,
  forgetAccount,
  readRememberedAccounts,
  rememberAccount,
  type RememberedAccount,
} from "../rememberedAccounts";
import {
  RESET_SENT_TEXT,
  ResetWaitError,
  sendPasswordResetEmail,
  signInWithPassword,
  signInWithToken,
  staySignedIn,
  takeVerifiedEmail,
  unverifiedEmailOfCurrentUser,
  VERIFIED_SIGN_IN_TEXT,
  rememberVerifiedEmail,
  type SignInOutcome,
} from "../signIn";
import { signOutAndClear } from "../signOut";
import { BrandLogo, BrandMark } from "../../theme/Brand";
import type { ResolvedTheme, SkinId } from "../../theme/skins";
import { errorMessage } from "../../runtime/errorFacts";
import {
  EMAIL_PLACEHOLDER,
  MAKER_WEB_ADDRESS,
  PRIVACY_URL,
  SUPPORT_EMAIL,
  SUPPORT_PHONE_TEXT,
  TERMS_URL,
} from "../../runtime/externalLinks";
import { isDesktopShell } from "../../runtime/shell";
import { WindowButtons } from "../../runtime/WindowButtons";
import { minutesSecondsText, useCountdown } from "./countdown";
import {
  AuthCheckbox,
  FormField,
  Icon,
  LegalLink,
  LinkButton,
  PasswordVisibilityToggle,
  PrimaryButton,
  StatusLine,
  type StatusTone,
} from "../../theme/controls/controls";
import {
  CODE_SEND_FAILED_TEXT,
  EmailCodeSignIn,
  waitFrom,
  type MailCodeState,
} from "./EmailCodeSignIn";
import { FirstSignInFlow } from "./FirstSignInFlow";
import {
  escapeTarget,
  firstStep,
  isMainStep,
  RESET_RESEND_S,
  SIGN_IN_STEP_HEADERS,
  type FirstSignInStep,
  type SignInStep,
} from "./signInSteps";
import { useActionRunner } from "./useActionRunner";
import { PasskeyHandoff } from "../passkeys/PasskeyHandoff";
import type { HandoffStartRecord } from "../passkeys/handoffRules";
import { USE_A_PASSKEY } from "../passkeys/passkeyStatus";
import { usePasskeySignIn } from "../passkeys/usePasskeySignIn";
import { VerifyStep } from "./VerifyStep";
import "./signin.css";

export interface SignInScreenProps {
  theme: ResolvedTheme;
  skin: SkinId;
  onToggleTheme: () => void;
  accountError: string | null;
  onVerified: () => void;
  onSignedIn: () => void;
  onShowTour?: () => void;
}

interface Status {
  tone: StatusTone;
  text: string;
}

function cardWidth(step: SignInStep): number {
  if (step === "code-code") return 620;
  return step.startsWith("code-") ? 440 : 400;
}

export function SignInScreen({
  theme,
  skin,
  onToggleTheme,
  accountError,
  onVerified,
  onSignedIn,
  onShowTour,
}: SignInScreenProps) {
  const [start] = useState(() => {
    const accounts = readRememberedAccounts();
    const unverifiedEmail = unverifiedEmailOfCurrentUser();
    const handedOverEmail = takeVerifiedEmail();
    return {
      accounts,
      unverifiedEmail,
      handedOverEmail,
      step: firstStep({ accounts, unverifiedEmail, handedOverEmail }),
    };
  });
  const [step, setStep] = useState<SignInStep>(start.step);
  const [back, setBack] = useState(false);
  const [accounts, setAccounts] = useState<RememberedAccount[]>(start.accounts);
  const [email, setEmail] = useState(start.handedOverEmail || start.accounts[0]?.email || "");
  const [password, setPassword] = useState("");
  const [shown, setShown] = useState(false);
  const [keep, setKeep] = useState(staySignedIn);
  const [capsLock, setCapsLock] = useState(false);
  const [resetEmail, setResetEmail] = useState("");
  const [resetSent, setResetSent] = useState(false);
  const [resetCountdown, startResetCountdown] = useCountdown();
  const [verifyEmail, setVerifyEmail] = useState(start.unverifiedEmail);
  const [mailCode, setMailCode] = useState<MailCodeState>({
    email: "",
    resendInS: 60,
    minutes: 10,
  });
  const [status, setStatusState] = useState<Status | null>(
    start.handedOverEmail && !accountError ? { tone: "ok", text: VERIFIED_SIGN_IN_TEXT } : null,
  );
  const { busy, run } = useActionRunner();
  const stepClass = back ? "zuvo-auth-step-back" : "zuvo-auth-step";

  const setStatus = useCallback(
    (tone: StatusTone, text: string) => setStatusState({ tone, text }),
    [],
  );
  const goTo = useCallback((next: SignInStep, backwards = false, carried: Status | null = null) => {
    setStep(next);
    setBack(backwards);
    setStatusState(carried);
    setCapsLock(false);
  }, []);

  // The desktop wakes the sign-in function while the user is still typing; the answer does not matter.
  const warmed = useRef(false);
  useEffect(() => {
    if (warmed.current || !isDesktopShell()) return;
    warmed.current = true;
    accountSignIn("warm", {}).catch(() => {});
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      const target = escapeTarget(step, accounts.length > 0);
      if (target) goTo(target, true);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [step, accounts.length, goTo]);

  const afterSignIn = (outcome: SignInOutcome, typedEmail: string) => {
    if (outcome === "unverified") {
      setPassword("");
      setVerifyEmail(unverifiedEmailOfCurrentUser() || typedEmail);
      goTo("verify");
      return;
    }
    if (keep) rememberAccount(typedEmail);
    else forgetAccount(typedEmail);
    onSignedIn();
  };

  const signIn = () =>
    run("password", async () => {
      if (!email.trim()) return setStatus("err", "Email is required.");
      if (!password) return setStatus("err", "Password is required.");
      try {
        afterSignIn(await signInWithPassword(email, password, keep), email.trim());
      } catch (error) {
        setStatus("err", authErrorText(error));
      }
    });

  const finishWithToken = async (token: string, answeredEmail: string) =>
    afterSignIn(await signInWithToken(token, "code", keep), answeredEmail);
  const finishWithPasskey = async (token: string, answeredEmail: string) =>
    afterSignIn(await signInWithToken(token, "passkey", keep), answeredEmail);

  const [handoffStart, setHandoffStart] = useState<HandoffStartRecord | null>(null);
  const passkey = usePasskeySignIn(step === "signin" || step === "accounts", {
    finish: finishWithPasskey,
    report: (found) => setStatusState(found),
    handOff: (record) => {
      setHandoffStart(record);
      goTo("handoff");
    },
  });

  const sendReset = () =>
    run("reset", async () => {
      if (!resetEmail.trim()) return setStatus("err", "Email is required.");
      if (resetCountdown > 0) return;
      try {
        await sendPasswordResetEmail(resetEmail);
        setResetSent(true);
        startResetCountdown(RESET_RESEND_S);
      } catch (error) {
        if (error instanceof ResetWaitError) {
          setResetSent(true);
          startResetCountdown(error.retryAfterS);
        } else {
          setStatus("err", authErrorText(error, "Failed to send reset email."));
        }
      }
    });

  const emailMeACode = () =>
    run("code-start", async () => {
      const typed = email.trim();
      if (!EMAIL_PATTERN.test(typed))
        return setStatus("err", "Type the email you sign in with, then press Email me a code.");
      try {
        const answer = await accountSignIn("code_start", { email: typed });
        const resend =
          typeof answer.resend_in_s === "number" && answer.resend_in_s > 0
            ? answer.resend_in_s
            : 60;
        const minutes =
          typeof answer.code_minutes === "number" && answer.code_minutes > 0
            ? answer.code_minutes
            : 10;
        setMailCode({ email: typed, resendInS: resend, minutes });
        goTo("mailcode");
      } catch (error) {
        if (error instanceof AccountApiError && error.code === "too_many_tries") {
          setMailCode({ email: typed, resendInS: waitFrom(error), minutes: 10 });
          goTo("mailcode", false, { tone: "warn", text: error.message });
        } else {
          setStatus("err", errorMessage(error) || CODE_SEND_FAILED_TEXT);
        }
      }
    });

  const leaveVerify = async (handOver: boolean) => {
    try {
      await signOutAndClear();
    } catch {
      // A failed sign-out here still lets the user choose another account.
    }
    if (handOver) {
      rememberVerifiedEmail(verifyEmail);
      setEmail(verifyEmail);
      goTo("signin", true, { tone: "ok", text: VERIFIED_SIGN_IN_TEXT });
    } else {
      goTo("signin", true);
    }
  };

  const onSignedOutElsewhere = useCallback(
    (warning: string) => {
      setVerifyEmail("");
      goTo("signin", true, { tone: "warn", text: warning });
    },
    [goTo],
  );

  const chooseAccount = (account: RememberedAccount) => {
    setEmail(account.email);
    setPassword("");
    goTo("signin");
  };
  const forget = (account: RememberedAccount) => {
    forgetAccount(account.email);
    const rest = accounts.filter((a) => a.email !== account.email);
    setAccounts(rest);
    if (rest.length === 0) goTo("signin");
  };
  const otherAccount = () => {
    setEmail("");
    setPassword("");
    goTo("signin");
  };

  const shownStatus =
    status ?? (accountError ? { tone: "err" as const, text: accountError } : null);
  const statusLine = shownStatus ? (
    <StatusLine tone={shownStatus.tone} text={shownStatus.text} />
  ) : null;

  const body = () => {
    if (step === "accounts") {
      return (
        <div className="zuvo-auth-stack">
          <div className="zuvo-auth-accounts">
            {accounts.map((a) => (
              <div
                key={a.email}
                role="button"
                tabIndex={0}
                className="zuvo-auth-account"
                data-elev="soft"
                title={a.email}
                onClick={() => chooseAccount(a)}
                onKeyDown={(e) => {
                  if (e.key === "Enter" || e.key === " ") {
                    e.preventDefault();
                    chooseAccount(a);
                  }
                }}
              >
                <span
                  className="zuvo-auth-avatar"
                  style={{ background: accountAvatarGradient(a.email) }}
                >
                  {accountInitials(a.displayName || a.email)}
                </span>
                <span className="zuvo-auth-account-name">
                  {a.displayName || a.email.split("@")[0]}
                </span>
                <button
                  type="button"
                  className="zuvo-auth-forget"
                  title="Forget this account"
                  aria-label={`Forget ${a.email}`}
                  onClick={(e) => {
                    e.stopPropagation();
                    forget(a);
                  }}
                >
                  <Icon name="close" />
                </button>
              </div>
            ))}
            <div
              role="button"
              tabIndex={0}
              className="zuvo-auth-account"
              data-elev="soft"
              onClick={otherAccount}
              onKeyDown={(e) => (e.key === "Enter" || e.key === " ") && otherAccount()}
            >
              <span className="zuvo-auth-avatar">
                <Icon name="person" />
              </span>
              <span className="zuvo-auth-account-name">Other</span>
            </div>
          </div>
          {statusLine}
          <button
            type="button"
            className="zuv-btn zuv-btn-l zuv-btn-secondary"
            onClick={otherAccount}
          >
            <Icon name="person_add" />
            Sign in with a different account
          </button>
        </div>
      );
    }
    if (step === "signin") {
      return (
        <form className="zuvo-auth-stack" onSubmit={(e) => e.preventDefault()}>
          <FormField
            label="EMAIL"
            type="email"
            value={email}
            onChange={setEmail}
            placeholder={EMAIL_PLACEHOLDER}
            mono
            autoComplete="username"
            autoFocus={!email}
            onEnter={() => void signIn()}
            onCapsLock={setCapsLock}
          />
          <FormField
            label="PASSWORD"
            type={shown ? "text" : "password"}
            value={password}
            onChange={setPassword}
            placeholder="Your password"
            autoComplete="current-password"
            autoFocus={Boolean(email)}
            onEnter={() => void signIn()}
            onCapsLock={setCapsLock}
            trailing={
              <PasswordVisibilityToggle shown={shown} onToggle={() => setShown((s) => !s)} />
            }
          />
          {capsLock ? (
            <div className="zuvo-auth-note" data-tone="warn">
              Caps Lock is on
            </div>
          ) : null}
          <div className="zuvo-auth-row">
            {isDesktopShell() ? (
              <AuthCheckbox
                checked={keep}
                onToggle={() => setKeep((k) => !k)}
                label="Keep me signed in on this computer"
              />
            ) : (
              <span className="zuvo-auth-note">Signed in for this browser tab only</span>
            )}
            <LinkButton
              onClick={() => {
                setResetEmail(email);
                setResetSent(false);
                goTo("forgot");
              }}
            >
              Forgot password?
            </LinkButton>
          </div>
          {statusLine}
          <PrimaryButton
            label="Sign In"
            busyLabel="Signing in…"
            fullWidth
            busy={busy === "password"}
            onClick={() => void signIn()}
          />
          <div className="zuvo-auth-or">or</div>
          <div
            className="zuvo-auth-alternatives"
            onPointerEnter={passkey.prefetch}
            onFocus={passkey.prefetch}
          >
            <button
              type="button"
              className="zuv-btn zuv-btn-l zuv-btn-secondary"
              disabled={busy !== null}
              onClick={() => void run("passkey", passkey.press)}
            >
              {busy === "passkey" ? (
                <span className="zuvo-auth-spinner" aria-hidden="true" />
              ) : (
                <Icon name="passkey" />
              )}
              {USE_A_PASSKEY}
            </button>
            <button
              type="button"
              className="zuv-btn zuv-btn-l zuv-btn-secondary"
              disabled={busy !== null}
              onClick={() => void emailMeACode()}
            >
              {busy === "code-start" ? (
                <span className="zuvo-auth-spinner" aria-hidden="true" />
              ) : (
                <Icon name="mail" />
              )}
              Email me a code
            </button>
          </div>
          <div className="zuvo-auth-row">
            <span className="zuvo-auth-note">New factory?</span>
            <LinkButton onClick={() => goTo("code-intro")}>Got a code from Zuvo?</LinkButton>
          </div>
          <p className="zuvo-auth-legal">
            By signing in, you agree to the{" "}
            <LegalLink href={TERMS_URL}>Terms and Conditions</LegalLink> and{" "}
            <LegalLink href={PRIVACY_URL}>Privacy Policy</LegalLink>.
          </p>
        </form>
      );
    }
    if (step === "forgot") {
      const label =
        resetCountdown > 0
          ? `Send again in ${minutesSecondsText(resetCountdown)}`
          : resetSent
            ? "Send again"
            : "Send reset link";
      return (
        <form className="zuvo-auth-stack" onSubmit={(e) => e.preventDefault()}>
          <FormField
            label="EMAIL"
            type="email"
            value={resetEmail}
            onChange={(v) => {
              setResetEmail(v);
              setResetSent(false);
            }}
            placeholder={EMAIL_PLACEHOLDER}
            mono
            autoComplete="username"
            autoFocus
            onEnter={() => void sendReset()}
          />
          {resetSent ? (
            <StatusLine tone="ok" text={`Check your email. ${RESET_SENT_TEXT}`} />
          ) : null}
          {statusLine}
          <PrimaryButton
            label={label}
            busyLabel="Sending…"
            fullWidth
            busy={busy === "reset"}
            disabled={resetCountdown > 0}
            onClick={() => void sendReset()}
          />
          <p className="zuvo-auth-note">
            The link works for <span className="zuvo-auth-mono">1</span> hour. Look in Spam too.
          </p>
          <p className="zuvo-auth-note">{`Can't open either email? Call or WhatsApp Zuvo on ${SUPPORT_PHONE_TEXT}`}</p>
          <div className="zuvo-auth-foot">
            <LinkButton onClick={() => goTo("signin", true)}>← Back to sign in</LinkButton>
          </div>
        </form>
      );
    }
    if (step === "verify") {
      return (
        <>
          <VerifyStep
            email={verifyEmail}
            busy={busy}
            run={run}
            setStatus={setStatus}
            onVerified={onVerified}
            onSignedOutElsewhere={onSignedOutElsewhere}
            onBackToSignIn={() => void leaveVerify(true)}
            onUseDifferentAccount={() => void leaveVerify(false)}
          />
          {statusLine}
        </>
      );
    }
    if (step === "mailcode") {
      return (
        <>
          <EmailCodeSignIn
            state={mailCode}
            busy={busy}
            run={run}
            setStatus={setStatus}
            finishWithToken={finishWithToken}
            onUsePassword={() => goTo("signin", true)}
          />
          {statusLine}
        </>
      );
    }
    if (step === "handoff") {
      return (
        <>
          {handoffStart ? (
            <PasskeyHandoff
              start={handoffStart}
              purpose="sign_in"
              onCancel={() => goTo("signin", true)}
              onDone={passkey.finishHandoff}
              onEnded={(sentence) => goTo("signin", true, { tone: "err", text: sentence })}
            />
          ) : null}
          {statusLine}
        </>
      );
    }
    return (
      <FirstSignInFlow
        step={step.slice("code-".length) as FirstSignInStep}
        goTo={(next, backwards) => goTo(`code-${next}`, backwards)}
        initialEmail={email}
        keepSignedIn={keep}
        onSignedIn={onSignedIn}
        onBackToSignIn={() => goTo("signin", true)}
        stepClass={stepClass}
      />
    );
  };

  const header = isMainStep(step) ? SIGN_IN_STEP_HEADERS[step] : null;
  const mainFooter = step === "accounts" || step === "signin";
  return (
    <div className="zuvo-auth-screen" data-surface="bg" data-theme={theme} data-skin={skin}>
      <div className="zuvo-auth-top" data-zuvo-drag-region="">
        <span className="zuvo-auth-mark-tile" data-elev="soft">
          <BrandMark size={18} />
        </span>
        <span className="zuvo-auth-words">
          <strong>ZUVO</strong> CONTROL SYSTEM
        </span>
        <span className="zuvo-auth-top-gap" />
        <button
          type="button"
          className="zuv-btn zuv-btn-icon zuv-btn-secondary"
          title="Toggle light and dark"
          aria-label="Toggle light and dark"
          onClick={onToggleTheme}
        >
          <Icon name={theme === "light" ? "dark_mode" : "light_mode"} />
        </button>
        <WindowButtons />
      </div>
      <div className="zuvo-auth-column">
        <BrandLogo width={172} />
        <div className="zuvo-auth-card" data-elev="raise" style={{ width: cardWidth(step) }}>
          {/* The first sign-in keeps one frame for all its steps; it animates each step itself. */}
          <div
            key={header ? step : "first-sign-in"}
            className={header ? stepClass : undefined}
            data-step={header ? step : undefined}
          >
            {header ? (
              <div className="zuvo-auth-header">
                <h1>{header.title}</h1>
                <p>{header.subtitle}</p>
              </div>
            ) : null}
            {body()}
          </div>
          {mainFooter ? (
            <div className="zuvo-auth-card-foot">
              <span>New factory? Zuvo sets it up for you.</span>
              <span>{`Call or WhatsApp ${SUPPORT_PHONE_TEXT} · ${SUPPORT_EMAIL}`}</span>
            </div>
          ) : null}
        </div>
        {step === "signin" && accounts.length > 0 ? (
          <LinkButton onClick={() => goTo("accounts", true)}>← Back to saved accounts</LinkButton>
        ) : null}
        {mainFooter && onShowTour ? (
          <button
            type="button"
            className="zuv-btn zuv-btn-m zuv-btn-secondary zuvo-tour-btn"
            onClick={onShowTour}
          >
            <Icon name="play_circle" />
            See what Zuvo does
          </button>
        ) : null}
      </div>
      <div className="zuvo-auth-bottom">{MAKER_WEB_ADDRESS}</div>
    </div>
  );
}
