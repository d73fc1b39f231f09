import { useCallback, useEffect, useState } from "react";
import { openExternalUrl } from "../../runtime/externalLinks";
import { formatDate, relativeTimeText } from "../../runtime/format";
import { AccountApiError, accountSecurity } from "../accountApi";
import { PasskeyHandoff } from "../passkeys/PasskeyHandoff";
import { PAGE_NOT_OPENED_TEXT, type HandoffStartRecord } from "../passkeys/handoffRules";
import { passkeysUsableHere, runPasskeyPrompt } from "../passkeys/passkeyPrompt";
import { passkeyErrorStatus, type PasskeyStatus } from "../passkeys/passkeyStatus";
import { startRecord } from "../passkeys/usePasskeySignIn";
import { CodeBoxes, emptySixDigits } from "../signin/CodeBoxes";
import {
  Icon,
  LinkButton,
  PrimaryButton,
  SecondaryButton,
  StatusLine,
} from "../../theme/controls/controls";
import { minutesSecondsText, useCountdown } from "../signin/countdown";
import { CurrentPasswordField } from "./CurrentPasswordField";
import { readRecent, RecentSignIns, type RecentSignIn } from "./RecentSignIns";
import type { SectionRunner } from "./RecoverySection";

export const METHODS_FAILED_TEXT =
  "Passkeys and recent sign-ins could not be loaded. Check the connection and try again.";
export const NO_PASSKEYS_TEXT =
  "No passkeys yet. Add one and sign in with Windows Hello, Touch ID or your phone instead of typing your password.";

export interface PasskeyRow {
  id: string;
  provider: string;
  synced: boolean;
  createdOn: string;
  createdAtMs: number;
  lastUsedMs: number | null;
}

interface Methods {
  email: string;
  passwordless: boolean;
  passkeys: PasskeyRow[];
  limit: number;
  needsProof: boolean;
  rpId: string;
  recent: RecentSignIn[];
}

const instant = (value: unknown) => (typeof value === "string" ? Date.parse(value) : NaN);

/** The rows of the `sign_in_methods` answer; malformed entries are left out. */
export function readPasskeys(list: unknown): PasskeyRow[] {
  if (!Array.isArray(list)) return [];
  return list.flatMap((entry: Record<string, unknown>) => {
    if (!entry || typeof entry.id !== "string") return [];
    const lastUsed = instant(entry.last_used_at);
    return [
      {
        id: entry.id,
        provider: typeof entry.provider === "string" ? entry.provider : "",
        synced: entry.synced === true,
        createdOn: typeof entry.created_on === "string" ? entry.created_on : "",
        createdAtMs: instant(entry.created_at),
        lastUsedMs: Number.isFinite(lastUsed) ? lastUsed : null,
      },
    ];
  });
}

/** "Chrome on Windows · added 3 Dec 2026 · last used 2 hours ago". */
export function passkeyLine(row: PasskeyRow, nowMs: number = Date.now()): string {
  const made = Number.isFinite(row.createdAtMs) ? `added ${formatDate(row.createdAtMs)}` : "added";
  const used =
    row.lastUsedMs === null
      ? " · not used yet"
      : ` · last used ${relativeTimeText(row.lastUsedMs, nowMs)}`;
  return `${row.createdOn ? `${row.createdOn} · ` : ""}${made}${used}`;
}

const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

type Flow =
  | { kind: "none" }
  | { kind: "proof" }
  | { kind: "retry" }
  | { kind: "handoff"; start: HandoffStartRecord };

/**
 * The passkey and recent sign-in sections of account security: the account's passkeys, adding
 * and removing them, and where it was signed in lately.
 */
export function PasskeysPanel({
  staff,
  onSecure,
  runner,
}: {
  staff: boolean;
  onSecure?: () => void;
  /** The dialog's runner: its close waits while an action here runs. */
  runner: SectionRunner;
}) {
  const [methods, setMethods] = useState<Methods | null>(null);
  const [loadError, setLoadError] = useState("");
  const [status, setStatus] = useState<PasskeyStatus | null>(null);
  const [flow, setFlow] = useState<Flow>({ kind: "none" });
  const [password, setPassword] = useState("");
  const [proofNeeded, setProofNeeded] = useState(false);
  const [removing, setRemoving] = useState<string | null>(null);
  const [code, setCode] = useState(emptySixDigits);
  const [codeSentTo, setCodeSentTo] = useState<string | null>(null);
  const [resendIn, startResend] = useCountdown();
  const { busy, run } = runner;

  const load = useCallback(async () => {
    try {
      const answer = await accountSecurity("sign_in_methods", {});
      setMethods({
        email: answer.email ?? "",
        passwordless: answer.passwordless === true,
        passkeys: readPasskeys(answer.passkeys),
        limit: typeof answer.passkey_limit === "number" ? answer.passkey_limit : 0,
        needsProof: answer.add_needs_proof === true,
        rpId: typeof answer.rp_id === "string" ? answer.rp_id : "",
        recent: readRecent(answer.recent),
      });
      setLoadError("");
    } catch (error) {
      setLoadError(error instanceof AccountApiError ? error.message : METHODS_FAILED_TEXT);
    }
  }, []);
  useEffect(() => void load(), [load]);

  if (loadError) return <StatusLine tone="err" text={loadError} />;
  if (!methods) return null;
  const recent = <RecentSignIns rows={methods.recent} onSecure={staff ? undefined : onSecure} />;
  if (!methods.passwordless) return recent;
  const who = methods.email || "you";

  const added = async () => {
    setFlow({ kind: "none" });
    setPassword("");
    setCodeSentTo(null);
    setProofNeeded(false);
    await load();
    setStatus({
      tone: "ok",
      text: `Passkey added. Next time, sign in with it: no password to type. We emailed ${who} about it.`,
    });
  };

  const sendCode = () =>
    run("code", async () => {
      setStatus(null);
      try {
        const answer = await accountSecurity("confirm_code_send", {});
        setCodeSentTo(answer.sent_to || methods.email);
        setCode(emptySixDigits());
        startResend(answer.resend_in_s ?? 60);
      } catch (error) {
        if (error instanceof AccountApiError && error.code === "too_many_tries") {
          setCodeSentTo((to) => to ?? methods.email);
          const wait = error.data.retry_after_s;
          startResend(typeof wait === "number" ? wait : 60);
          return;
        }
        setStatus({
          tone: "err",
          text: "We couldn't send the code just now. Try again in a minute.",
        });
      }
    });

  const add = (typedCode: string = codeSentTo === null ? "" : code.join("")) =>
    run("add", async () => {
      setStatus(null);
      // Proof is asked on the way in; a retried prompt goes on with the proof already given.
      if ((methods.needsProof || proofNeeded) && flow.kind === "none") {
        setFlow({ kind: "proof" });
        return;
      }
      const via = passkeysUsableHere(methods.rpId) ? "here" : "browser";
      try {
        const answer = await accountSecurity("passkey_add_start", {
          via,
          ...(typedCode ? { code: typedCode } : password ? { password } : {}),
        });
        if (answer.via === "browser") {
          const start = startRecord(answer, PAGE_NOT_OPENED_TEXT);
          void openExternalUrl(start.url);
          setFlow({ kind: "handoff", start });
          return;
        }
        let response;
        try {
          response = await runPasskeyPrompt("create", answer.options);
        } catch (error) {
          setStatus(passkeyErrorStatus(error, true));
          setFlow({ kind: "retry" });
          return;
        }
        await accountSecurity("passkey_add_finish", {
          challenge_id: answer.challenge_id ?? "",
          response,
        });
        await added();
      } catch (error) {
        if (typedCode) setCode(emptySixDigits());
        if (error instanceof AccountApiError && error.code === "proof_needed") {
          setProofNeeded(true);
          setCodeSentTo(null);
          setFlow({ kind: "proof" });
        }
        setStatus({
          tone: "err",
          text: messageOf(error, "The passkey could not be added. Try again."),
        });
      }
    });

  const remove = (id: string) =>
    run("passkey-remove", async () => {
      setStatus(null);
      try {
        const answer = await accountSecurity("passkey_remove", { id });
        setMethods({ ...methods, passkeys: readPasskeys(answer.passkeys) });
        setStatus({
          tone: "ok",
          text: `Removed. It can't sign in to this account any more. We emailed ${who} about it.`,
        });
      } catch (error) {
        if (error instanceof AccountApiError && error.code === "passkey_gone") await load();
        setStatus({
          tone: "err",
          text: messageOf(error, "The passkey could not be removed. Try again."),
        });
      } finally {
        setRemoving(null);
      }
    });

  const atLimit = methods.passkeys.length >= methods.limit;
  return (
    <>
      <section className="zuvo-security-section" data-testid="passkeys-panel">
        <h2>Passkeys</h2>
        <p>Sign in with your face, fingerprint or PIN. Your password stays as a backup.</p>
        {!staff &&
          flow.kind === "none" &&
          (atLimit ? (
            <p>{`${methods.limit} is the most`}</p>
          ) : (
            <SecondaryButton label="Add a passkey" icon="add" onClick={() => void add()} />
          ))}
        {flow.kind === "proof" && (
          <div className="zuvo-security-flow">
            <h3>First, confirm it&apos;s you</h3>
            {codeSentTo === null ? (
              <>
                <CurrentPasswordField
                  label="YOUR PASSWORD"
                  value={password}
                  onChange={setPassword}
                  onEnter={() => void add()}
                />
                <LinkButton onClick={() => void sendCode()}>
                  Don&apos;t know it? Email me a code instead
                </LinkButton>
              </>
            ) : (
              <>
                <p>{`We sent a 6-digit code to ${codeSentTo}.`}</p>
                <CodeBoxes
                  value={code}
                  onChange={setCode}
                  kind="six"
                  label="Code from the email"
                  onComplete={(typed) => void add(typed)}
                />
                {resendIn > 0 ? (
                  <p>{`Send a new code in ${minutesSecondsText(resendIn)}`}</p>
                ) : (
                  <LinkButton onClick={() => void sendCode()}>Send a new code</LinkButton>
                )}
              </>
            )}
            <SecondaryButton label="Cancel" onClick={() => setFlow({ kind: "none" })} />
            <PrimaryButton
              label="Continue"
              busyLabel="Checking…"
              busy={busy === "add"}
              disabled={codeSentTo === null ? !password : code.join("").length !== 6}
              onClick={() => void add()}
            />
          </div>
        )}
        {flow.kind === "retry" && (
          <div className="zuvo-security-flow">
            <SecondaryButton label="Cancel" onClick={() => setFlow({ kind: "none" })} />
            <PrimaryButton
              label="Try again"
              busyLabel="Waiting for your passkey…"
              busy={busy === "add"}
              onClick={() => void add()}
            />
          </div>
        )}
        {flow.kind === "handoff" && (
          <PasskeyHandoff
            start={flow.start}
            purpose="add"
            onCancel={() => setFlow({ kind: "none" })}
            onDone={added}
            onEnded={(sentence) => {
              setFlow({ kind: "none" });
              setStatus({ tone: "warn", text: sentence });
            }}
          />
        )}
        {status && <StatusLine tone={status.tone} text={status.text} />}
        {methods.passkeys.length === 0 ? (
          <p>{NO_PASSKEYS_TEXT}</p>
        ) : (
          <ul className="zuvo-passkey-list">
            {methods.passkeys.map((row) => (
              <li key={row.id}>
                <Icon name={row.synced ? "cloud_done" : "passkey"} />
                <span>
                  <strong>{row.provider || "Passkey"}</strong>
                  {row.synced && <span className="zuvo-pill">Synced</span>}
                  <small>{passkeyLine(row)}</small>
                </span>
                {!staff &&
                  (removing === row.id ? (
                    <span>
                      Remove it?
                      <SecondaryButton label="Keep" onClick={() => setRemoving(null)} />
                      <PrimaryButton
                        label="Remove"
                        busy={busy === "passkey-remove"}
                        onClick={() => remove(row.id)}
                      />
                    </span>
                  ) : (
                    <SecondaryButton
                      label="Remove"
                      icon="delete"
                      onClick={() => setRemoving(row.id)}
                    />
                  ))}
              </li>
            ))}
          </ul>
        )}
        {staff && <p>Only the owner can add or remove a passkey.</p>}
      </section>
      {recent}
    </>
  );
}
