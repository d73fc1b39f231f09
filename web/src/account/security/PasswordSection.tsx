import { useState } from "react";
import { AccountApiError, accountSecurity } from "../accountApi";
import { NewPasswordField } from "../NewPasswordField";
import { passwordProblem, type PasswordContext } from "../passwordPolicy";
import { signInWithPassword } from "../signIn";
import { AuthCheckbox, PrimaryButton, StatusLine } from "../../theme/controls/controls";
import { CurrentPasswordField } from "./CurrentPasswordField";
import type { SectionRunner } from "./RecoverySection";
import { passwordChangedNotice, signOutOthersNote, type ShellNotice } from "./securityText";

/** "Change password": the one in use now, a new one by the policy, and who else is signed out. */
export function PasswordSection({
  email,
  context,
  runner,
  onChanged,
}: {
  email: string;
  context: PasswordContext;
  runner: SectionRunner;
  onChanged: (notice: ShellNotice) => void;
}) {
  const { busy, run } = runner;
  const [current, setCurrent] = useState("");
  const [password, setPassword] = useState("");
  const [signOutOthers, setSignOutOthers] = useState(true);
  const [serverReason, setServerReason] = useState<string | null>(null);
  const [failure, setFailure] = useState("");
  const ready = current !== "" && passwordProblem(password, context) === null;

  const change = () =>
    run("password", async () => {
      if (!ready) return;
      setFailure("");
      setServerReason(null);
      let signedOutOthers: boolean;
      try {
        const answer = await accountSecurity("change_password", {
          current_password: current,
          new_password: password,
          sign_out_others: signOutOthers,
        });
        signedOutOthers = answer.signed_out_others === true;
      } catch (error) {
        const message = error instanceof Error ? error.message : "";
        if (error instanceof AccountApiError && error.code === "password_refused")
          setServerReason(message);
        else setFailure(message || "The password could not be changed.");
        return;
      }
      let signedIn = true;
      try {
        await signInWithPassword(email, password);
      } catch {
        signedIn = false;
      }
      setCurrent("");
      setPassword("");
      onChanged(passwordChangedNotice(signedOutOthers, signedIn));
    });

  return (
    <section className="zuvo-security-section" data-testid="password-section">
      <h2>Change password</h2>
      <p>You&apos;ll need the one you use now.</p>
      <form onSubmit={(e) => e.preventDefault()}>
        <CurrentPasswordField
          label="CURRENT PASSWORD"
          value={current}
          onChange={setCurrent}
          onEnter={() => void change()}
        />
        <NewPasswordField
          value={password}
          onChange={(value) => {
            setPassword(value);
            setServerReason(null);
          }}
          context={context}
          serverReason={serverReason}
          onEnter={() => void change()}
        />
        <AuthCheckbox
          checked={signOutOthers}
          onToggle={() => setSignOutOthers((on) => !on)}
          label="Sign out my other computers and phones"
        />
        <p className="zuvo-auth-note">{signOutOthersNote(signOutOthers)}</p>
        {failure && <StatusLine tone="err" text={failure} />}
        <PrimaryButton
          label="Change password"
          busyLabel="Changing…"
          busy={busy === "password"}
          disabled={!ready}
          onClick={() => void change()}
        />
      </form>
    </section>
  );
}
