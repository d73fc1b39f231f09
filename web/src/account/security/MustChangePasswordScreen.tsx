import { useState } from "react";
import { AccountApiError, accountSecurity } from "../accountApi";
import { NewPasswordField } from "../NewPasswordField";
import { passwordProblem, type PasswordContext } from "../passwordPolicy";
import { signInWithPassword } from "../signIn";
import type { UserProfile } from "../userProfile";
import { LinkButton, PrimaryButton, StatusLine } from "../../theme/controls/controls";
import { useActionRunner } from "../signin/useActionRunner";
import { CurrentPasswordField } from "./CurrentPasswordField";
import { WindowButtons } from "../../runtime/WindowButtons";
import { SUPPORT_PHONE_TEXT } from "../../runtime/externalLinks";
import "./security.css";

export interface MustChangePasswordScreenProps {
  user: UserProfile;
  onUnlocked: () => void;
  onSignOut: () => void;
}

export const SAVED_BUT_NOT_SIGNED_IN_TEXT =
  "Your new password is saved, but this computer could not sign in with it. Sign out, then sign in with the new password.";
export const ASK_CURRENT_TEXT =
  "This sign-in has been open a while. Type the password you signed in with, too.";

/** The password context of the account: an admin account follows the staff rules. */
export function mustChangeContext(
  user: UserProfile,
  role: string = user.role ?? "",
): PasswordContext {
  return {
    email: user.email ?? "",
    factoryName: user.factoryName,
    displayName: user.displayName,
    role: role === "admin" ? "staff" : "owner",
  };
}

/** Covers the window until an account opened with a one-time code has a password of its own. */
export function MustChangePasswordScreen({
  user,
  onUnlocked,
  onSignOut,
}: MustChangePasswordScreenProps) {
  const [password, setPassword] = useState("");
  const [current, setCurrent] = useState("");
  const [askCurrent, setAskCurrent] = useState(false);
  const [serverReason, setServerReason] = useState<string | null>(null);
  const [warning, setWarning] = useState("");
  const { busy, run } = useActionRunner();
  const context = mustChangeContext(user);
  const factory = user.factoryName || "Your factory";
  const ready = passwordProblem(password, context) === null && (!askCurrent || current !== "");

  const save = () =>
    run("save", async () => {
      if (!ready) return;
      setWarning("");
      setServerReason(null);
      try {
        await accountSecurity("change_password", {
          new_password: password,
          sign_out_others: true,
          ...(askCurrent ? { current_password: current } : {}),
        });
      } catch (error) {
        const code = error instanceof AccountApiError ? error.code : "";
        const message = error instanceof Error ? error.message : "";
        if (code === "password_refused") setServerReason(message);
        else if (code === "current_password_missing") {
          setAskCurrent(true);
          setWarning(ASK_CURRENT_TEXT);
        } else setWarning(message || "The password could not be saved.");
        return;
      }
      try {
        await signInWithPassword(user.email ?? "", password);
      } catch {
        setWarning(SAVED_BUT_NOT_SIGNED_IN_TEXT);
        return;
      }
      onUnlocked();
    });

  return (
    <div className="zuvo-must-change" data-surface="bg" data-testid="must-change-password">
      <div className="zuvo-must-change-top" data-zuvo-drag-region="">
        <span className="zuvo-must-change-factory">{factory}</span>
        <WindowButtons />
      </div>
      <div
        className="zuvo-auth-dialog zuvo-must-change-panel"
        role="dialog"
        aria-modal="true"
        aria-labelledby="zuvo-must-change-title"
        data-elev="raise"
      >
        <p className="zuvo-auth-cap">{`${factory.toUpperCase()} IS LOCKED`}</p>
        <h1 id="zuvo-must-change-title">Change your password to continue</h1>
        <p className="zuvo-auth-message">
          This account was opened with a one-time code from Zuvo. Until you make your own password,
          the factory&apos;s machines, reports and workers stay locked — on every computer and
          phone.
        </p>
        <form onSubmit={(e) => e.preventDefault()}>
          <NewPasswordField
            value={password}
            onChange={(value) => {
              setPassword(value);
              setServerReason(null);
            }}
            context={context}
            serverReason={serverReason}
            autoFocus
            onEnter={save}
          />
          {askCurrent && (
            <CurrentPasswordField
              label="PASSWORD YOU SIGNED IN WITH"
              value={current}
              onChange={setCurrent}
              onEnter={save}
            />
          )}
          {warning && <StatusLine tone="warn" text={warning} />}
          <PrimaryButton
            label="Save password and open the factory"
            busyLabel="Saving…"
            busy={busy === "save"}
            disabled={!ready}
            fullWidth
            onClick={save}
          />
        </form>
        <p className="zuvo-auth-note">
          {`Not you? Call Zuvo on ${SUPPORT_PHONE_TEXT} `}
          <LinkButton onClick={onSignOut}>Sign out</LinkButton>
        </p>
      </div>
    </div>
  );
}
