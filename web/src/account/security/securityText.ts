// The account-security dialog's sentences that depend on an answer of the cloud.

/** The icon of a recent sign-in's device, by the first family its text names. */
export function deviceIcon(device: string): string {
  const text = device.toLowerCase();
  if (text.includes("windows")) return "desktop_windows";
  if (text.includes("mac")) return "laptop_mac";
  if (text.includes("iphone") || text.includes("ipad")) return "phone_iphone";
  if (text.includes("android")) return "phone_android";
  return "devices";
}

export interface ShellNotice {
  title: string;
  body: string;
}

/** The notice after a password change; `signedInAgain` is whether this window kept its sign-in. */
export function passwordChangedNotice(
  signedOutOthers: boolean,
  signedInAgain: boolean,
): ShellNotice {
  const body = signedOutOthers
    ? "Every other computer and phone was signed out. Floor and TV screens need signing in again."
    : "Your other computers and phones ask for the new password within an hour. Floor and TV screens too.";
  return {
    title: "Password changed",
    body: signedInAgain ? body : `Sign in with the new password. ${body}`,
  };
}

/** The note under "Sign out my other computers and phones". */
export function signOutOthersNote(on: boolean): string {
  return on
    ? "Floor and TV screens will need signing in again too."
    : "Off, they still ask for the new password, within an hour instead of at once. Floor and TV screens too.";
}

export interface SecuredLine {
  tone: "ok" | "warn";
  text: string;
}

/** What "Your account is secure" says of the passkeys removed and the reset mail. */
export function securedAccountLines(
  passkeysRemoved: unknown,
  emailed: unknown,
  email: string,
): SecuredLine[] {
  const removed =
    typeof passkeysRemoved === "number" && Number.isFinite(passkeysRemoved) && passkeysRemoved > 0
      ? Math.trunc(passkeysRemoved)
      : 0;
  const passkeys =
    removed === 0
      ? "There were no passkeys to remove."
      : removed === 1
        ? "1 passkey removed."
        : `${removed} passkeys removed.`;
  const mail: SecuredLine =
    emailed === true
      ? {
          tone: "ok",
          text: `We emailed ${email} a link to choose a new password. Choose it, then sign in again.`,
        }
      : {
          tone: "warn",
          text: "We couldn't send the password email just now. On the sign-in screen, press Forgot password? to get one.",
        };
  return [{ tone: "ok", text: passkeys }, mail];
}
