import { useCallback, useEffect, useRef, useState } from "react";
import { openExternalUrl } from "../../runtime/externalLinks";
import { accountSignIn, AccountApiError } from "../accountApi";
import { CodeBoxes, emptySixDigits } from "../signin/CodeBoxes";
import {
  LinkButton,
  PrimaryButton,
  SecondaryButton,
  StatusLine,
} from "../../theme/controls/controls";
import { minutesSecondsText, useCountdown } from "../signin/countdown";
import { triesLeftText } from "../signin/EmailCodeSignIn";
import {
  CONFIRM_FAILED_TEXT,
  HANDOFF_EXPIRED_TEXT,
  HANDOFF_FAILED_TEXT,
  HANDOFF_POLL_MS,
  HANDOFF_UNFINISHED_TEXT,
  handoffDigits,
  handoffEndingText,
  handoffHost,
  handoffSeconds,
  readPoll,
  type HandoffStartRecord,
} from "./handoffRules";
import { webAppHost } from "./passkeyStatus";

export type HandoffPurpose = "sign_in" | "add";
type Answer = Record<string, unknown>;

export interface PasskeyHandoffProps {
  start: HandoffStartRecord;
  purpose: HandoffPurpose;
  onCancel: () => void;
  /** The finished answer; a rejection ends the panel with its message. */
  onDone: (answer: Answer) => void | Promise<void>;
  onEnded: (sentence: string) => void;
}

/** The panel of a passkey sign-in or add that the system browser does. */
export function PasskeyHandoff({ start, purpose, onCancel, onDone, onEnded }: PasskeyHandoffProps) {
  const [view, setView] = useState<"main" | "confirm" | "done">("main");
  const [opened, setOpened] = useState(false);
  const [reopened, setReopened] = useState(false);
  const [left, startCountdown] = useCountdown(handoffSeconds(start));
  const [code, setCode] = useState(emptySixDigits);
  const [confirming, setConfirming] = useState(false);
  const [error, setError] = useState("");
  const ended = useRef(false);
  const polling = useRef(false);
  const ids = { handoff_id: start.handoff_id, secret: start.secret };
  // Owners redraw often with new callbacks; the poll timer must not be re-armed by each redraw.
  const owner = useRef({ onDone, onEnded });
  owner.current = { onDone, onEnded };

  const end = useCallback((sentence: string) => {
    if (ended.current) return;
    ended.current = true;
    owner.current.onEnded(sentence);
  }, []);

  const finish = useCallback(
    async (answer: Answer) => {
      if (ended.current) return;
      ended.current = true;
      setView("done");
      try {
        await owner.current.onDone(answer);
      } catch (failure) {
        ended.current = false;
        end(
          failure instanceof Error && failure.message ? failure.message : HANDOFF_UNFINISHED_TEXT,
        );
      }
    },
    [end],
  );

  const poll = useCallback(async () => {
    if (ended.current || polling.current) return;
    polling.current = true;
    try {
      const answer = await accountSignIn("handoff_poll", {
        handoff_id: start.handoff_id,
        secret: start.secret,
      });
      if (ended.current) return;
      const reading = readPoll(answer);
      if (reading.kind === "failed") {
        end(HANDOFF_FAILED_TEXT);
      } else if (reading.kind === "done") {
        await finish(answer);
      } else {
        if (reading.expiresInS !== null) startCountdown(reading.expiresInS);
        if (reading.kind === "confirm") setView("confirm");
        else setOpened(reading.kind === "open");
      }
    } catch (failure) {
      const sentence = handoffEndingText(failure);
      if (sentence !== null) end(sentence);
    } finally {
      polling.current = false;
    }
  }, [start.handoff_id, start.secret, startCountdown, end, finish]);

  useEffect(() => {
    const timer = setInterval(() => void poll(), HANDOFF_POLL_MS);
    const onFocus = () => void poll();
    window.addEventListener("focus", onFocus);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", onFocus);
    };
  }, [poll]);

  useEffect(() => {
    if (left <= 0 && view !== "done") end(HANDOFF_EXPIRED_TEXT);
  }, [left, view, end]);

  const closeRequest = useCallback(() => {
    ended.current = true;
    accountSignIn("handoff_cancel", {
      handoff_id: start.handoff_id,
      secret: start.secret,
    }).catch(() => undefined);
  }, [start.handoff_id, start.secret]);

  // A panel taken away before it ended (its dialog closed) must not leave the browser's page
  // live. Strict mode runs the clean-up once and mounts again at once, so the check waits a tick.
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      queueMicrotask(() => {
        if (!mounted.current && !ended.current) closeRequest();
      });
    };
  }, [closeRequest]);

  const cancel = () => {
    closeRequest();
    onCancel();
  };

  const confirm = async (typed: string) => {
    if (confirming || typed.length !== 6) return;
    setConfirming(true);
    setError("");
    try {
      await finish(await accountSignIn("handoff_confirm", { ...ids, code: typed }));
    } catch (failure) {
      if (failure instanceof AccountApiError && failure.code === "confirm_mismatch") {
        setCode(emptySixDigits());
        setError(triesLeftText(failure));
      } else {
        const sentence = handoffEndingText(failure);
        if (sentence !== null) end(sentence);
        else
          setError(
            failure instanceof Error && failure.message ? failure.message : CONFIRM_FAILED_TEXT,
          );
      }
    } finally {
      setConfirming(false);
    }
  };

  const countdown = minutesSecondsText(left);

  if (view === "done") {
    return (
      <div className="zuvo-handoff" data-view="done">
        <p>{purpose === "add" ? "Passkey added." : "Passkey confirmed. Signing you in…"}</p>
        <PrimaryButton label="Done" onClick={onCancel} />
      </div>
    );
  }

  if (view === "confirm") {
    return (
      <div className="zuvo-handoff" data-view="confirm">
        <p>
          One more step. Your browser is on a different internet connection from this app, so it
          shows a 6-digit code. Type it here.
        </p>
        <CodeBoxes
          value={code}
          onChange={setCode}
          kind="six"
          label="Code from your browser"
          autoFocus
          disabled={confirming}
          onComplete={(typed) => void confirm(typed)}
        />
        <StatusLine tone="err" text={error} />
        <p className="zuvo-auth-note">Waiting for the code · {countdown}</p>
        <PrimaryButton
          label="Sign in"
          busy={confirming}
          busyLabel="Signing in…"
          onClick={() => void confirm(code.join(""))}
        />
        <SecondaryButton label="Cancel" onClick={cancel} />
        <p className="zuvo-auth-note">
          Only type the code your own browser shows. ZUVO staff will never ask you for it.
        </p>
      </div>
    );
  }

  const digits = handoffDigits(start.number);
  const confirmWith = purpose === "add" ? "Windows Hello, Touch ID or your phone" : "your passkey";
  return (
    <div className="zuvo-handoff" data-view="main">
      <p>
        Your browser opened {handoffHost(start.url, webAppHost())}. Type this number there, then
        confirm it's you with {confirmWith}.
      </p>
      <div
        className="zuvo-handoff-number"
        aria-label={`The number is ${digits.split("").join(" ")}`}
      >
        {digits}
      </div>
      <p className="zuvo-auth-note" data-testid="handoff-status">
        {opened ? "Your browser has it" : "Waiting for your browser"} · {countdown}
      </p>
      <SecondaryButton label="Cancel" onClick={cancel} />
      <LinkButton
        onClick={() => {
          setReopened(true);
          void openExternalUrl(start.url);
        }}
      >
        {reopened ? "Open the browser again" : "Browser didn't open? Open it again"}
      </LinkButton>
      <p className="zuvo-auth-note">
        Only type the number on the page that this app opened. ZUVO staff will never ask you for it.
      </p>
    </div>
  );
}
