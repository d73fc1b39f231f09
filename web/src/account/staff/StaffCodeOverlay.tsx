import { useState } from "react";
import { AuthDialog } from "../signin/AuthDialog";
import { Icon, PrimaryButton, StatusLine } from "../../theme/controls/controls";
import { closeStaffVisit } from "./closeStaffVisit";
import { useStaffCodeState, type StaffCodeState } from "./staffCodeState";
import { staffDateText } from "./staffTexts";
import "./staff.css";

// Above the Staff panel and its confirmation.
const OVERLAY_LAYER = 130;

function EndVisitButton({ label }: { label: string }) {
  const [ending, setEnding] = useState(false);
  return (
    <PrimaryButton
      label={label}
      busyLabel="Ending…"
      busy={ending}
      fullWidth
      onClick={() => {
        setEnding(true);
        void closeStaffVisit("handed_over");
      }}
    />
  );
}

function Check({ ok, text }: { ok: boolean; text: string }) {
  return (
    <li data-tone={ok ? "ok" : "bad"}>
      <Icon name={ok ? "check_circle" : "error"} />
      <span>{text}</span>
    </li>
  );
}

type CodeState = Extract<StaffCodeState, { kind: "code" }>;

function emailCheck(state: CodeState, temporary: boolean) {
  if (temporary) return <Check ok text="The owner's emails and Zuvo's alert address told" />;
  if (state.codeEmailed === false)
    return (
      <Check
        ok={false}
        text="The email with the code did not send. Read it to him, or send it on WhatsApp."
      />
    );
  if (state.codeEmailed === true)
    return (
      <Check
        ok
        text="Code emailed to the owner with a Copy code button; Zuvo's alert address told, without the code"
      />
    );
  return <Check ok text="The owner and Zuvo's alert address emailed" />;
}

function CodeShown({ state }: { state: CodeState }) {
  const [copied, setCopied] = useState(false);
  const temporary = state.reason === "recovery";
  const emailed = !temporary && state.codeEmailed === true;
  const groups = state.code.split(/\s+/).filter(Boolean);
  const characters = groups.join("").split("");
  return (
    <AuthDialog
      title={`Give ${state.owner} this code`}
      cap={temporary ? "TEMPORARY CODE · MADE" : "HAND OVER · CODE MADE"}
      width={600}
      zIndex={OVERLAY_LAYER}
      message={
        emailed
          ? "It is in his email too, with a Copy code button. This is the only time it is shown here."
          : "Read it out, or send it on WhatsApp. This is the only time it is shown."
      }
    >
      <div className="zuvo-staff-code" aria-label={`Code: ${characters.join(" ")}`} role="img">
        {groups.map((group, index) => (
          <span key={index}>{group}</span>
        ))}
      </div>
      <div className="zuvo-staff-code-row">
        <button
          type="button"
          className="zuv-btn zuv-btn-m zuv-btn-secondary"
          onClick={() =>
            void navigator.clipboard?.writeText(characters.join("")).then(() => setCopied(true))
          }
        >
          <Icon name="content_copy" />
          {copied ? "Copied" : "Copy code"}
        </button>
        <span className="zuvo-staff-pill">Shown once</span>
      </div>
      <p className="zuvo-auth-note">
        Only 2–9 H K M R W X Y, so nothing looks or sounds alike. Capitals or small letters both
        work.
      </p>
      <p className="zuvo-auth-note">
        {`Valid until the owner sets their own password, or 30 days — until ${staffDateText(state.expiresAt)}.`}
      </p>
      <ul className="zuvo-staff-checks">
        <Check
          ok
          text={`"Must change password" is on${temporary ? ", and the old password no longer works" : ""}`}
        />
        {state.devicesSignedOut ? (
          <Check ok text="Every device signed out, this visit too" />
        ) : (
          <Check
            ok={false}
            text="Signing every device out did not finish. Make a new code from the staff console to try again."
          />
        )}
        {state.backupEmailRemoved ? (
          <Check
            ok
            text="The recovery email was removed; the owner adds it again after signing in"
          />
        ) : null}
        {emailCheck(state, temporary)}
      </ul>
      <p className="zuvo-auth-note">
        They use &quot;Got a code from Zuvo?&quot; on the sign-in screen.
      </p>
      <EndVisitButton label="Done — end visit" />
    </AuthDialog>
  );
}

/** The one place a staff-made code is ever shown; always mounted, drawn only while there is one. */
export function StaffCodeOverlay() {
  const state = useStaffCodeState();
  if (!state) return null;
  if (state.kind === "being-made")
    return (
      <AuthDialog
        title="Making the code…"
        busy
        zIndex={OVERLAY_LAYER}
        message="Keep this tab open. Making it signs every device out, this visit too, and the code appears here when it is ready."
      >
        <p className="zuvo-staff-waiting">
          <span className="zuvo-auth-spinner" aria-hidden="true" />
          {`Waiting for the code for ${state.owner}`}
        </p>
      </AuthDialog>
    );
  if (state.kind === "code") return <CodeShown state={state} />;
  const no = state.made === "no";
  return (
    <AuthDialog
      title={no ? "No code was made" : "The code did not arrive"}
      zIndex={OVERLAY_LAYER}
      message={no ? undefined : "The answer did not come back."}
    >
      <StatusLine tone="err" text={state.message} />
      <p className="zuvo-auth-note">
        {no
          ? `${state.owner}'s password has not changed. Open the factory again from the staff console to make a code.`
          : `If a code was made, ${state.owner}'s old password no longer works and this visit is signed out with every other device. Make a new code for them from the staff console: the new code replaces this one.`}
      </p>
      <EndVisitButton label="Close this visit" />
    </AuthDialog>
  );
}
