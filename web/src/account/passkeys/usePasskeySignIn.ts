import { useCallback, useEffect, useRef } from "react";
import { openExternalUrl } from "../../runtime/externalLinks";
import { accountSignIn } from "../accountApi";
import { authErrorText } from "../authErrorText";
import { isPasskeyHandoffUrl } from "../passkeyHandoff";
import type { HandoffStartRecord } from "./handoffRules";
import { passkeysUsableHere, runPasskeyPrompt } from "./passkeyPrompt";
import { PasskeyOptionsCache } from "./passkeyOptionsCache";
import {
  LOST_GESTURE_TEXT,
  lostGesture,
  passkeyErrorStatus,
  type PasskeyStatus,
} from "./passkeyStatus";
import { optionsRpId } from "./webAuthnCodec";

export const PASSKEYS_DOWN_TEXT =
  "Passkeys aren't working just now. Sign in with your password or an emailed code.";

const passkeyFailureText = (error: unknown) => authErrorText(error, PASSKEYS_DOWN_TEXT);

export interface PasskeySignInHandlers {
  /** Signs in with the token the cloud answered for a passkey. */
  finish: (token: string, email: string) => Promise<void>;
  report: (status: PasskeyStatus | null) => void;
  /** The browser was opened on the passkey page: show the hand-off panel. */
  handOff: (start: HandoffStartRecord) => void;
}

function fetchOptions() {
  return accountSignIn("passkey_options", {}).then((answer) => ({
    challengeId: String(answer.challenge_id ?? ""),
    options: answer.options,
  }));
}

/** The hand-off start the cloud answered; an address that is not the passkey page fails. */
export function startRecord(
  answer: Record<string, unknown>,
  refusedText: string = PASSKEYS_DOWN_TEXT,
): HandoffStartRecord {
  const url = typeof answer.url === "string" ? answer.url : "";
  if (!isPasskeyHandoffUrl(url)) throw new Error(refusedText);
  return {
    url,
    handoff_id: String(answer.handoff_id ?? ""),
    secret: String(answer.secret ?? ""),
    number: typeof answer.number === "number" ? answer.number : 0,
    expires_in_s: typeof answer.expires_in_s === "number" ? answer.expires_in_s : undefined,
  };
}

/**
 * "Use a passkey" of the sign-in screen: WebAuthn on this page when it can, else the system
 * browser's hand-off. `active` is whether the screen shows a step that offers it.
 */
export function usePasskeySignIn(active: boolean, handlers: PasskeySignInHandlers) {
  const cache = useRef<PasskeyOptionsCache | null>(null);
  cache.current ??= new PasskeyOptionsCache(fetchOptions);
  const latest = useRef(handlers);
  latest.current = handlers;

  const prefetch = useCallback(() => {
    if (!active || !passkeysUsableHere()) return;
    cache.current?.prefetch(document.visibilityState === "hidden");
  }, [active]);

  useEffect(() => {
    prefetch();
    const onVisible = () => {
      if (document.visibilityState === "visible") prefetch();
    };
    document.addEventListener("visibilitychange", onVisible);
    return () => document.removeEventListener("visibilitychange", onVisible);
  }, [prefetch]);

  const press = useCallback(async () => {
    const { finish, report, handOff } = latest.current;
    const options = cache.current!;
    report(null);
    try {
      if (passkeysUsableHere()) {
        const hadFresh = options.fresh();
        const fetched = await options.get();
        const rpId = optionsRpId(fetched.options);
        if (!rpId || passkeysUsableHere(rpId)) {
          const openedAt = Date.now();
          let response: Record<string, unknown>;
          try {
            response = await runPasskeyPrompt("get", fetched.options);
          } catch (error) {
            report(
              lostGesture(error, !hadFresh, Date.now() - openedAt)
                ? { tone: "info", text: LOST_GESTURE_TEXT }
                : passkeyErrorStatus(error, false),
            );
            return;
          }
          options.drop();
          try {
            const answer = await accountSignIn("passkey_verify", {
              challenge_id: fetched.challengeId,
              response,
            });
            await finish(String(answer.token ?? ""), String(answer.email ?? ""));
          } catch (error) {
            options.prefetch(false);
            throw error;
          }
          return;
        }
      }
      const start = startRecord(await accountSignIn("handoff_start", {}));
      void openExternalUrl(start.url);
      handOff(start);
    } catch (error) {
      report({ tone: "err", text: passkeyFailureText(error) });
    }
  }, []);

  /** The browser's finished hand-off signs in here; a failure is worded as the direct way's. */
  const finishHandoff = useCallback(async (answer: Record<string, unknown>) => {
    try {
      await latest.current.finish(String(answer.token ?? ""), String(answer.email ?? ""));
    } catch (error) {
      throw new Error(passkeyFailureText(error));
    }
  }, []);

  return { press, prefetch, finishHandoff };
}
