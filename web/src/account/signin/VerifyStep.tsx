import { useEffect, useRef, useState } from "react";
import { authErrorText } from "../authErrorText";
import { isSignedIn, reloadVerified, sendVerificationEmail } from "../signIn";
import { LinkButton, SecondaryButton, type StatusTone } from "../../theme/controls/controls";
import { VERIFIED_CONTINUE_MS, VERIFIED_LONG_WAIT_MS, VERIFY_POLL_MS } from "./signInSteps";

export interface VerifyStepProps {
  email: string;
  busy: string | null;
  run: (name: string, action: () => Promise<void>) => Promise<void>;
  setStatus: (tone: StatusTone, text: string) => void;
  onVerified: () => void;
  /** Nobody is signed in any more: back to the password step with this warning. */
  onSignedOutElsewhere: (warning: string) => void;
  onBackToSignIn: () => void;
  onUseDifferentAccount: () => void;
}

export function VerifyStep({
  email,
  busy,
  run,
  setStatus,
  onVerified,
  onSignedOutElsewhere,
  onBackToSignIn,
  onUseDifferentAccount,
}: VerifyStepProps) {
  const [verified, setVerified] = useState(false);
  const [longWait, setLongWait] = useState(false);
  const [sent, setSent] = useState(false);
  const checking = useRef(false);

  useEffect(() => {
    if (verified) return;
    let live = true;
    const check = async () => {
      if (checking.current) return;
      checking.current = true;
      try {
        const ok = await reloadVerified();
        if (!live) return;
        if (!isSignedIn())
          onSignedOutElsewhere(
            "Please sign in to carry on. If the account is new, the verification link still works.",
          );
        else if (ok) setVerified(true);
      } finally {
        checking.current = false;
      }
    };
    const timer = setInterval(() => void check(), VERIFY_POLL_MS);
    window.addEventListener("focus", check);
    return () => {
      live = false;
      clearInterval(timer);
      window.removeEventListener("focus", check);
    };
  }, [verified, onSignedOutElsewhere]);

  useEffect(() => {
    if (!verified) return;
    const go = setTimeout(onVerified, VERIFIED_CONTINUE_MS);
    const note = setTimeout(() => setLongWait(true), VERIFIED_LONG_WAIT_MS);
    return () => {
      clearTimeout(go);
      clearTimeout(note);
    };
  }, [verified, onVerified]);

  const resend = () =>
    run("resend-verification", async () => {
      if (!isSignedIn()) {
        onSignedOutElsewhere('Please sign in again, then press "Resend Verification Email".');
        return;
      }
      try {
        const outcome = await sendVerificationEmail();
        setStatus("ok", outcome.message);
        if (outcome.status === "sent") setSent(true);
      } catch (error) {
        setStatus("err", authErrorText(error, "Could not send the verification email."));
      }
    });

  return (
    <div className="zuvo-auth-stack">
      <p className="zuvo-auth-text">
        {sent ? "A verification email was sent to" : "Look for a verification email for"}{" "}
        <span className="zuvo-auth-mono">{email}</span>
      </p>
      <p className="zuvo-auth-text">Open it and click the link. This screen moves on by itself.</p>
      {verified ? (
        <div className="zuvo-auth-wait" data-done="">
          <span className="ms" aria-hidden="true">
            check_circle
          </span>
          <span>Email verified. Opening your factory…</span>
          <span className="zuvo-auth-tag">Verified</span>
        </div>
      ) : (
        <div className="zuvo-auth-wait">
          <span className="zuvo-auth-spinner" aria-hidden="true" />
          <span>Waiting for you to click the link…</span>
        </div>
      )}
      {longWait ? (
        <div className="zuvo-auth-stack">
          <p className="zuvo-auth-text">
            This is taking longer than it should. Nothing is lost — your account is real and your
            email is verified. Sign in with it and Zuvo will open your factory.
          </p>
          <SecondaryButton label="Back to sign in" icon="login" onClick={onBackToSignIn} />
        </div>
      ) : null}
      {!verified ? (
        <>
          <SecondaryButton
            label="Didn't get it? Send the email again"
            icon="forward_to_inbox"
            busy={busy === "resend-verification"}
            onClick={resend}
          />
          <p className="zuvo-auth-note">
            Check the spam folder too. The link works on this computer or on your phone.
          </p>
        </>
      ) : null}
      <div className="zuvo-auth-foot">
        <LinkButton onClick={onUseDifferentAccount}>
          Wrong address? Use a different account
        </LinkButton>
      </div>
    </div>
  );
}
