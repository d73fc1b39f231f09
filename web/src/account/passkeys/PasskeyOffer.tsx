import { useEffect, useRef, useState } from "react";
import { openExternalUrl } from "../../runtime/externalLinks";
import { isDesktopShell } from "../../runtime/shell";
import { accountSecurity } from "../accountApi";
import { AuthDialog } from "../signin/AuthDialog";
import { PrimaryButton, SecondaryButton, StatusLine } from "../../theme/controls/controls";
import { useActionRunner } from "../signin/useActionRunner";
import type { UserProfile } from "../userProfile";
import { PAGE_NOT_OPENED_TEXT, type HandoffStartRecord } from "./handoffRules";
import { PasskeyHandoff } from "./PasskeyHandoff";
import {
  offerSnoozed,
  passkeyOfferRoute,
  PASSKEY_OFFER_WINDOW_MS,
  recentSignInApplies,
  snoozeOffer,
  type PasskeyRoute,
} from "./passkeyOfferRules";
import { PasskeyOptionsCache, type PasskeyOptions } from "./passkeyOptionsCache";
import { passkeysUsableHere, runPasskeyPrompt } from "./passkeyPrompt";
import {
  authenticatorWords,
  passkeyAddErrorText,
  passkeyErrorStatus,
  TRY_AGAIN,
  USE_A_PASSKEY,
  type PasskeyStatus,
} from "./passkeyStatus";
import { clearRecentSignIn, recentSignIn } from "./recentSignIn";
import { startRecord } from "./usePasskeySignIn";

export const NOT_HERE_TEXT = "The passkey could not be started here. Add one in Account security.";

export interface PasskeyOfferProps {
  user: UserProfile;
  /** Something covers the workspace (the offer itself aside): the offer waits. */
  covered: boolean;
  onOpenChange: (open: boolean) => void;
}

type Stage =
  { kind: "checking" } | { kind: "ready"; route: PasskeyRoute; email: string } | { kind: "closed" };

type View = { kind: "offer" } | { kind: "handoff"; start: HandoffStartRecord } | { kind: "done" };

function fetchCreationOptions(): Promise<PasskeyOptions> {
  return accountSecurity("passkey_add_start", { via: "here" }).then((answer) => {
    if (answer.via !== "here") throw new Error(NOT_HERE_TEXT);
    return { challengeId: String(answer.challenge_id ?? ""), options: answer.options };
  });
}

async function startInBrowser(): Promise<HandoffStartRecord> {
  const answer = await accountSecurity("passkey_add_start", { via: "browser" });
  if (answer.via !== "browser") throw new Error(PAGE_NOT_OPENED_TEXT);
  return startRecord(answer, PAGE_NOT_OPENED_TEXT);
}

/**
 * Shortly after a password or e-mailed-code sign-in, the offer to make a passkey. It speaks only
 * for the sign-in that happened on this page, once, and waits while anything covers the workspace.
 */
export function PasskeyOffer({ user, covered, onOpenChange }: PasskeyOfferProps) {
  const [mark] = useState(recentSignIn);
  const [stage, setStage] = useState<Stage>(() =>
    recentSignInApplies(
      mark,
      { email: user.email ?? "", staffVisit: user.staffSession !== undefined },
      Date.now(),
    )
      ? { kind: "checking" }
      : { kind: "closed" },
  );
  const [shown, setShown] = useState(false);
  const [view, setView] = useState<View>({ kind: "offer" });
  const [status, setStatus] = useState<PasskeyStatus | null>(null);
  const [failed, setFailed] = useState(false);
  const { busy, run } = useActionRunner();
  const cache = useRef<PasskeyOptionsCache | null>(null);
  cache.current ??= new PasskeyOptionsCache(fetchCreationOptions);
  const uid = user.uid;

  useEffect(() => {
    if (stage.kind !== "checking") return undefined;
    if (offerSnoozed(uid, Date.now())) {
      setStage({ kind: "closed" });
      return undefined;
    }
    let live = true;
    accountSecurity("sign_in_methods", {}).then(
      (answer) => {
        if (!live) return;
        const route = passkeyOfferRoute(answer, {
          desktop: isDesktopShell(),
          usableFor: passkeysUsableHere,
        });
        setStage(
          route
            ? { kind: "ready", route, email: answer.email || (user.email ?? "") }
            : { kind: "closed" },
        );
      },
      () => live && setStage({ kind: "closed" }),
    );
    return () => {
      live = false;
    };
  }, [stage.kind, uid, user.email]);

  // The first showing waits for an uncovered workspace; by then the sign-in may be too old.
  useEffect(() => {
    if (stage.kind !== "ready" || shown || covered) return;
    if (mark && Date.now() - mark.atMs >= PASSKEY_OFFER_WINDOW_MS) setStage({ kind: "closed" });
    else setShown(true);
  }, [stage.kind, shown, covered, mark]);

  const settled = shown || stage.kind === "closed";
  useEffect(() => {
    if (settled) clearRecentSignIn();
  }, [settled]);

  const open = stage.kind === "ready" && shown && !covered;
  const reportOpen = useRef(onOpenChange);
  reportOpen.current = onOpenChange;
  useEffect(() => reportOpen.current(open), [open]);
  useEffect(() => () => reportOpen.current(false), []);

  const route = stage.kind === "ready" ? stage.route : null;
  useEffect(() => {
    if (open && route === "here") cache.current?.prefetch(document.visibilityState === "hidden");
  }, [open, route]);

  if (!open || stage.kind !== "ready") return null;
  const { email } = stage;
  const close = () => setStage({ kind: "closed" });

  const fail = (next: PasskeyStatus) => {
    setStatus(next);
    setFailed(true);
  };

  const add = () =>
    run("add", async () => {
      setStatus(null);
      try {
        if (route === "browser") {
          const start = await startInBrowser();
          void openExternalUrl(start.url);
          setView({ kind: "handoff", start });
          return;
        }
        const options = await cache.current!.get();
        let response;
        try {
          response = await runPasskeyPrompt("create", options.options);
        } catch (error) {
          fail(passkeyErrorStatus(error, true));
          return;
        }
        cache.current!.drop();
        await accountSecurity("passkey_add_finish", {
          challenge_id: options.challengeId,
          response,
        });
        setView({ kind: "done" });
      } catch (error) {
        fail({ tone: "err", text: passkeyAddErrorText(error) });
      }
    });

  if (view.kind === "done") {
    return (
      <AuthDialog
        title="Passkey added"
        cap="PASSKEY"
        icon="passkey"
        width={440}
        onClose={close}
        message={
          <>
            Next time, press <strong>{USE_A_PASSKEY}</strong> on the sign-in screen: no password to
            type. We emailed {email} about it.
          </>
        }
      >
        <PrimaryButton label="Done" fullWidth onClick={close} />
      </AuthDialog>
    );
  }

  if (view.kind === "handoff") {
    const back = () => setView({ kind: "offer" });
    return (
      <AuthDialog title="Make your passkey in the browser" cap="PASSKEY" icon="passkey" width={440}>
        <PasskeyHandoff
          start={view.start}
          purpose="add"
          onCancel={back}
          onDone={() => setView({ kind: "done" })}
          onEnded={(sentence) => {
            back();
            fail({ tone: "warn", text: sentence });
          }}
        />
      </AuthDialog>
    );
  }

  const notNow = () => {
    snoozeOffer(uid, Date.now());
    close();
  };
  const words = authenticatorWords(navigator.userAgent, navigator.maxTouchPoints ?? 0);
  return (
    <AuthDialog
      title="Sign in faster next time"
      cap="PASSKEY"
      icon="passkey"
      width={440}
      busy={busy !== null}
      onClose={notNow}
      message={`Make a passkey and sign in with ${words} instead of typing your password.${
        route === "browser" ? " Your browser opens to make it." : ""
      } Your password still works.`}
    >
      {status && <StatusLine tone={status.tone} text={status.text} />}
      <SecondaryButton label="Not now" onClick={notNow} />
      <PrimaryButton
        label={failed ? TRY_AGAIN : "Add a passkey"}
        busy={busy === "add"}
        busyLabel={route === "browser" ? "Opening your browser…" : "Waiting for your passkey…"}
        onClick={() => void add()}
      />
      <p className="zuvo-auth-note">
        You can add or remove passkeys at any time in Account security.
      </p>
    </AuthDialog>
  );
}
