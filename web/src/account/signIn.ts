import {
  browserLocalPersistence,
  browserSessionPersistence,
  signInWithCustomToken,
  signInWithEmailAndPassword,
  type UserCredential,
} from "firebase/auth";
import { cloudHandles } from "../runtime/cloud";
import { markTabSignedIn } from "../runtime/browserSession";
import { currentIdToken } from "../runtime/httpClient";
import { isDesktopShell } from "../runtime/shell";
import { readStoredText, removeStored, writeStoredText } from "../runtime/storage";
import { AccountApiError, accountSecurity, callAccountEndpoint } from "./accountApi";
import { clearRecentSignIn, markRecentSignIn } from "./passkeys/recentSignIn";

export const STAY_SIGNED_IN_KEY = "zuvo.app.staySignedIn.v1";
export const VERIFIED_SIGN_IN_KEY = "zuvo.auth.verifiedSignIn.v1";
export const VERIFIED_SIGN_IN_TEXT =
  "Your email is verified. Sign in with the account you just created and Zuvo will open your factory.";
export const RESET_SENT_TEXT =
  "If this email has an Zuvo account, we've sent a reset link to it and to its recovery email.";

export class ResetWaitError extends Error {
  constructor(readonly retryAfterS: number) {
    super(
      "We've just sent a reset email. Wait a little before asking again, and look in Spam too.",
    );
    this.name = "ResetWaitError";
  }
}

/** Keep signed in: on by default in the desktop shell, never in a browser tab. */
export function staySignedIn(): boolean {
  return isDesktopShell() && readStoredText(STAY_SIGNED_IN_KEY) !== "0";
}

export type SignInOutcome = "ok" | "unverified";

async function signInWith(
  keep: boolean,
  signIn: () => Promise<UserCredential>,
): Promise<UserCredential> {
  const { auth } = cloudHandles;
  const remember = isDesktopShell() && keep;
  await auth.setPersistence(remember ? browserLocalPersistence : browserSessionPersistence);
  const credential = await signIn();
  await markTabSignedIn();
  writeStoredText(STAY_SIGNED_IN_KEY, remember ? "1" : "0");
  return credential;
}

export async function signInWithPassword(
  email: string,
  password: string,
  keep: boolean = staySignedIn(),
): Promise<SignInOutcome> {
  const credential = await signInWith(keep, () =>
    signInWithEmailAndPassword(cloudHandles.auth, email.trim(), password),
  );
  markRecentSignIn(email);
  if (!credential.user.emailVerified) return "unverified";
  accountSecurity("report", {}).catch(() => {});
  return "ok";
}

/** How a custom token was earned: the passkey offer follows a code but never a passkey. */
export type TokenSignIn = "code" | "passkey";

export async function signInWithToken(
  token: string,
  via: TokenSignIn,
  keep: boolean = staySignedIn(),
): Promise<SignInOutcome> {
  let credential: Awaited<ReturnType<typeof signInWithCustomToken>>;
  try {
    credential = await signInWith(keep, () => signInWithCustomToken(cloudHandles.auth, token));
  } catch (error) {
    clearRecentSignIn();
    throw error;
  }
  if (via === "code") markRecentSignIn(credential.user.email ?? "");
  else clearRecentSignIn();
  return credential.user.emailVerified ? "ok" : "unverified";
}

export interface VerificationOutcome {
  status: "sent" | "already_verified";
  message: string;
}

export async function sendVerificationEmail(): Promise<VerificationOutcome> {
  const body = await callAccountEndpoint(
    "sendCustomVerificationEmail",
    {},
    await currentIdToken(true),
  );
  return body.already_verified === true
    ? {
        status: "already_verified",
        message: "This email is already verified. Sign in again to continue.",
      }
    : {
        status: "sent",
        message: "Verification email sent. Check your inbox, including the spam folder.",
      };
}

export async function sendPasswordResetEmail(email: string): Promise<string> {
  try {
    await callAccountEndpoint("sendCustomPasswordResetEmail", { email: email.trim() });
  } catch (error) {
    if (error instanceof AccountApiError && error.status === 429) {
      const wait = error.data.retry_after_s;
      throw new ResetWaitError(typeof wait === "number" && Number.isFinite(wait) ? wait : 60);
    }
    throw error;
  }
  return RESET_SENT_TEXT;
}

export function isSignedIn(): boolean {
  return cloudHandles.auth.currentUser !== null;
}

export function unverifiedEmailOfCurrentUser(): string {
  const user = cloudHandles.auth.currentUser;
  return user && !user.emailVerified ? (user.email ?? "") : "";
}

export function verifiedEmailOfCurrentUser(): string {
  const user = cloudHandles.auth.currentUser;
  return user?.emailVerified ? (user.email ?? "") : "";
}

export async function reloadVerified(): Promise<boolean> {
  const user = cloudHandles.auth.currentUser;
  if (!user) return false;
  if (user.emailVerified) return true;
  try {
    await user.reload();
  } catch {
    return false;
  }
  return user.emailVerified;
}

/** Hands a just-verified e-mail to the sign-in screen of this tab. */
export function rememberVerifiedEmail(email: string): void {
  writeStoredText(VERIFIED_SIGN_IN_KEY, email.trim(), "session");
}

export function takeVerifiedEmail(): string {
  const email = readStoredText(VERIFIED_SIGN_IN_KEY, "session") ?? "";
  removeStored(VERIFIED_SIGN_IN_KEY, "session");
  return email;
}
