import { errorCode, errorMessage } from "../runtime/errorFacts";
import { NETWORK_ERROR_TEXT } from "./accountApi";

const DEFAULT_FALLBACK = "This request could not be completed. Please try again.";
const WRONG_CREDENTIALS_TEXT =
  "The email or password entered is incorrect. Please verify your credentials and try again.";

const CODE_TEXTS: Record<string, string> = {
  "auth/invalid-credential": WRONG_CREDENTIALS_TEXT,
  "auth/wrong-password": WRONG_CREDENTIALS_TEXT,
  "auth/user-not-found": WRONG_CREDENTIALS_TEXT,
  "auth/invalid-login-credentials": WRONG_CREDENTIALS_TEXT,
  "auth/email-already-in-use": "An account already exists with this email address.",
  "auth/weak-password": "Choose a stronger password that meets the minimum requirements.",
  "auth/invalid-email": "Enter a valid email address.",
  "auth/user-disabled":
    "This account access has been suspended. Please contact your administrator.",
  "auth/too-many-requests": "Too many attempts. Please wait a few minutes before trying again.",
  "auth/network-request-failed": NETWORK_ERROR_TEXT,
  "auth/internal-error": NETWORK_ERROR_TEXT,
  "auth/operation-not-allowed":
    "This sign-in option is not available. Please contact your administrator.",
};

/** A sentence for a failed sign-in step; the service's own wording never reaches the user. */
export function authErrorText(error: unknown, fallback: string = DEFAULT_FALLBACK): string {
  const message = errorMessage(error);
  const code = errorCode(error) || (/\((auth\/[a-z0-9-]+)\)/i.exec(message)?.[1] ?? "");
  const known = CODE_TEXTS[code.toLowerCase()];
  if (known) return known;
  if (/invalid[ _-]?credential|wrong[ _-]?password|user[ _-]?not[ _-]?found/i.test(message))
    return WRONG_CREDENTIALS_TEXT;
  if (/firebase|identitytoolkit|securetoken|auth\//i.test(message) || code.startsWith("auth/"))
    return fallback;
  return message || fallback;
}
