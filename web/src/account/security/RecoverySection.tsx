import { useState } from "react";
import { accountSecurity } from "../accountApi";
import { EMAIL_PATTERN } from "../rememberedAccounts";
import { CodeBoxes, emptySixDigits } from "../signin/CodeBoxes";
import {
  FormField,
  LinkButton,
  PrimaryButton,
  SecondaryButton,
  StatusLine,
} from "../../theme/controls/controls";
import { minutesSecondsText, useCountdown } from "../signin/countdown";
import { CurrentPasswordField } from "./CurrentPasswordField";
import {
  readRecovery,
  recoveryDate,
  recoveryLines,
  recoveryPill,
  type Recovery,
} from "./recoveryModel";

export interface SectionRunner {
  busy: string | null;
  run: (name: string, action: () => Promise<void>) => Promise<void>;
}

const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

/** The second address for password resets: adding it with a code, changing and removing it. */
export function RecoverySection({
  recovery,
  onRecovery,
  onReload,
  signInEmail,
  owner,
  runner,
}: {
  recovery: Recovery;
  onRecovery: (recovery: Recovery) => void;
  onReload: () => Promise<void>;
  signInEmail: string;
  owner: boolean;
  runner: SectionRunner;
}) {
  const { busy, run } = runner;
  const [adding, setAdding] = useState(false);
  const [password, setPassword] = useState("");
  const [address, setAddress] = useState("");
  const [code, setCode] = useState(emptySixDigits);
  const [status, setStatus] = useState<{ tone: "ok" | "err"; text: string } | null>(null);
  const [resendIn, startResend] = useCountdown(recovery.resendInS);
  const pending = recovery.pendingEmail !== "";
  const pill = recoveryPill(recovery);
  const shown = recoveryLines(recovery, signInEmail);

  const openForm = (prefill: string) => {
    setAddress(prefill);
    setPassword("");
    setStatus(null);
    setAdding(true);
  };

  const send = () =>
    run("send", async () => {
      if (!password) return setStatus({ tone: "err", text: "Type your password first." });
      if (!EMAIL_PATTERN.test(address.trim()))
        return setStatus({ tone: "err", text: "Type a full email address." });
      try {
        const answer = await accountSecurity("recovery_start", {
          password,
          recovery_email: address.trim(),
        });
        onRecovery({
          ...recovery,
          state: recovery.state === "none" ? "pending" : recovery.state,
          pendingEmail: answer.pending_email ?? address.trim(),
        });
        setCode(emptySixDigits());
        startResend(answer.resend_in_s ?? 0);
        setAdding(false);
        setPassword("");
        setStatus(null);
      } catch (error) {
        setStatus({ tone: "err", text: messageOf(error, "The code could not be sent.") });
      }
    });

  const resend = () =>
    run("resend", async () => {
      if (resendIn > 0) return;
      try {
        const answer = await accountSecurity("recovery_resend", {});
        startResend(answer.resend_in_s ?? 0);
        setStatus({ tone: "ok", text: "A new code is on its way. Look in Spam too." });
      } catch (error) {
        setStatus({ tone: "err", text: messageOf(error, "The code could not be sent.") });
      }
    });

  const confirm = (typed: string = code.join("")) =>
    run("confirm", async () => {
      if (typed.length !== 6) return;
      try {
        const answer = await accountSecurity("recovery_confirm", { code: typed });
        const next = readRecovery(answer.recovery);
        onRecovery(next);
        setStatus({
          tone: "ok",
          text: `Added. We told ${signInEmail}. It can receive reset links from ${recoveryDate(next.usableFrom)}.`,
        });
      } catch (error) {
        setCode(emptySixDigits());
        setStatus({ tone: "err", text: messageOf(error, "That code didn't work.") });
      }
    });

  const cancelPending = () =>
    run("cancel", async () => {
      await accountSecurity("recovery_cancel", {}).catch(() => {});
      await onReload().catch(() => {});
      setStatus(null);
    });

  const remove = () =>
    run("remove", async () => {
      try {
        const answer = await accountSecurity("recovery_remove", {});
        onRecovery(readRecovery(answer.recovery));
        setStatus({ tone: "ok", text: `Removed. Reset links now go only to ${signInEmail}.` });
      } catch (error) {
        setStatus({
          tone: "err",
          text: messageOf(error, "The recovery email could not be removed."),
        });
      }
    });

  return (
    <section className="zuvo-security-section" data-testid="recovery-section">
      <h2>Recovery email {pill && <span className="zuvo-pill">{pill}</span>}</h2>
      <p>A second address for password resets.</p>
      {!pending && shown.address && <p className="zuvo-security-address">{shown.address}</p>}
      {!pending && shown.lines.map((line) => <p key={line}>{line}</p>)}
      {pending && (
        <div className="zuvo-security-flow">
          <p>{`We sent a 6-digit code to ${recovery.pendingEmail}.`}</p>
          <CodeBoxes
            value={code}
            onChange={setCode}
            kind="six"
            label="Recovery code"
            onComplete={(typed) => void confirm(typed)}
          />
          {resendIn > 0 ? (
            <p>{`Didn't get it? Send again in ${minutesSecondsText(resendIn)}`}</p>
          ) : (
            <LinkButton onClick={() => void resend()}>Didn&apos;t get it? Send again</LinkButton>
          )}
          <SecondaryButton label="Cancel" onClick={() => void cancelPending()} />
          <PrimaryButton
            label="Add recovery email"
            busyLabel="Checking…"
            busy={busy === "confirm"}
            disabled={code.join("").length !== 6}
            onClick={() => void confirm()}
          />
        </div>
      )}
      {adding && (
        <div className="zuvo-security-flow">
          <CurrentPasswordField
            label="YOUR PASSWORD"
            value={password}
            onChange={setPassword}
            onEnter={() => void send()}
          />
          <FormField
            label="RECOVERY EMAIL"
            type="email"
            value={address}
            onChange={setAddress}
            placeholder="name@example.com"
            autoComplete="email"
            mono
            onEnter={() => void send()}
          />
          <p className="zuvo-auth-note">
            {`Use an address you can always open, different from your sign-in email. We'll email ${signInEmail} to say it was added. It can be used for password resets after 3 days.`}
          </p>
          <SecondaryButton label="Cancel" onClick={() => setAdding(false)} />
          <PrimaryButton
            label="Send code"
            busyLabel="Sending…"
            busy={busy === "send"}
            onClick={() => void send()}
          />
        </div>
      )}
      {!adding && !pending && (
        <div className="zuvo-security-actions">
          {owner ? (
            <>
              {(recovery.email || recovery.unprovedEmail) && (
                <SecondaryButton label="Remove" icon="delete" onClick={() => void remove()} />
              )}
              {recovery.email ? (
                <SecondaryButton label="Change address" icon="edit" onClick={() => openForm("")} />
              ) : recovery.unprovedEmail ? (
                <SecondaryButton
                  label="Add it again"
                  onClick={() => openForm(recovery.unprovedEmail)}
                />
              ) : (
                <SecondaryButton
                  label="Add recovery email"
                  icon="add"
                  onClick={() => openForm("")}
                />
              )}
            </>
          ) : (
            <p>Adding or removing one is his to do.</p>
          )}
        </div>
      )}
      {status && <StatusLine tone={status.tone} text={status.text} />}
    </section>
  );
}
