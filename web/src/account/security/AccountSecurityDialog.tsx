import { useCallback, useEffect, useState } from "react";
import { AccountApiError, accountSecurity } from "../accountApi";
import { signOutAndClear } from "../signOut";
import { AuthDialog } from "../signin/AuthDialog";
import { PrimaryButton, SecondaryButton, StatusLine } from "../../theme/controls/controls";
import { useActionRunner } from "../signin/useActionRunner";
import { ownerName } from "../staff/staffTexts";
import type { UserProfile } from "../userProfile";
import { mustChangeContext } from "./MustChangePasswordScreen";
import { OwnerOnlyActions } from "./OwnerOnlyActions";
import { PasskeysPanel } from "./PasskeysPanel";
import { PasswordSection } from "./PasswordSection";
import { readRecovery, type Recovery } from "./recoveryModel";
import { RecoverySection } from "./RecoverySection";
import { securedAccountLines, type SecuredLine, type ShellNotice } from "./securityText";
import "./security.css";

export const STATUS_FAILED_TEXT =
  "Account security could not be loaded. Check the connection and try again.";
export const SECURE_FAILED_TEXT =
  "Your account could not be secured just now. Try again, or call Zuvo.";

export interface AccountSecurityDialogProps {
  user: UserProfile;
  onClose: () => void;
  /** Hands a notice to the workspace shell, which shows it once the dialog is gone. */
  onNotice: (notice: ShellNotice) => void;
}

interface Status {
  role: string;
  recovery: Recovery;
}

/** Password, recovery address, passkeys and recent sign-ins; a staff visit sees the owner's. */
export function AccountSecurityDialog({ user, onClose, onNotice }: AccountSecurityDialogProps) {
  const runner = useActionRunner();
  const [status, setStatus] = useState<Status | null>(null);
  const [loadError, setLoadError] = useState("");
  const [confirming, setConfirming] = useState(false);
  const [secureError, setSecureError] = useState("");
  const [secured, setSecured] = useState<SecuredLine[] | null>(null);
  const staff = user.staffSession !== undefined;
  const email = user.email ?? "";
  const owner = ownerName(user);

  const load = useCallback(async () => {
    try {
      const answer = await accountSecurity("status", {});
      setStatus({ role: answer.role ?? "", recovery: readRecovery(answer.recovery) });
      setLoadError("");
    } catch (error) {
      setLoadError(error instanceof AccountApiError ? error.message : STATUS_FAILED_TEXT);
    }
  }, []);
  useEffect(() => void load(), [load]);

  const secure = () =>
    runner.run("secure", async () => {
      setSecureError("");
      try {
        const answer = await accountSecurity("secure_now", {});
        setSecured(securedAccountLines(answer.passkeys_removed, answer.emailed, email));
      } catch (error) {
        setSecureError(
          error instanceof Error && error.message ? error.message : SECURE_FAILED_TEXT,
        );
      }
    });

  if (secured) {
    const signInAgain = () => {
      void signOutAndClear().catch(() => {});
      onClose();
    };
    return (
      <AuthDialog
        title="Your account is secure"
        cap="ACCOUNT"
        icon="verified_user"
        width={520}
        onClose={signInAgain}
        message="Every phone and computer is signed out, this one too, and your old password no longer works."
      >
        {secured.map((line) => (
          <StatusLine key={line.text} tone={line.tone} text={line.text} />
        ))}
        <PrimaryButton label="Sign in again" fullWidth onClick={signInAgain} />
      </AuthDialog>
    );
  }

  return (
    <AuthDialog
      title="Account security"
      cap="ACCOUNT"
      icon="shield"
      width={900}
      busy={runner.busy !== null}
      onClose={confirming ? undefined : onClose}
      message={
        staff
          ? `You are working as ${user.factoryName || owner}. His password stays his.`
          : "Your password, passkeys, a second address for password resets, and where you're signed in."
      }
    >
      {loadError && <StatusLine tone="err" text={loadError} />}
      {status && (
        <div className="zuvo-security-grid" data-testid="account-security">
          {staff ? (
            <OwnerOnlyActions ownerName={owner} />
          ) : (
            <PasswordSection
              email={email}
              context={mustChangeContext(user, status.role)}
              runner={runner}
              onChanged={(notice) => {
                onNotice(notice);
                onClose();
              }}
            />
          )}
          <RecoverySection
            recovery={status.recovery}
            onRecovery={(recovery) => setStatus({ ...status, recovery })}
            onReload={load}
            signInEmail={email}
            owner={!staff}
            runner={runner}
          />
          <PasskeysPanel staff={staff} onSecure={() => setConfirming(true)} runner={runner} />
        </div>
      )}
      {confirming && (
        <AuthDialog
          title="Secure your account?"
          cap="ACCOUNT"
          icon="verified_user"
          zIndex={96}
          busy={runner.busy === "secure"}
          onClose={() => setConfirming(false)}
          message={`Every phone and computer is signed out at once, this one too. Every passkey is removed, your old password stops working, and we email ${email} a link to choose a new one. Your factory's figures and settings are not touched.`}
        >
          {secureError && <StatusLine tone="err" text={secureError} />}
          <SecondaryButton label="Cancel" onClick={() => setConfirming(false)} />
          <PrimaryButton
            label="Secure my account"
            busyLabel="Securing…"
            busy={runner.busy === "secure"}
            onClick={() => void secure()}
          />
        </AuthDialog>
      )}
    </AuthDialog>
  );
}
