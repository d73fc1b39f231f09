import { isDesktopShell } from "../../runtime/shell";
import {
  decodeCreationOptions,
  decodeRequestOptions,
  encodeCredential,
  optionsTimeoutMs,
} from "./webAuthnCodec";

export type PromptKind = "create" | "get";

// A prompt refused this close to its timeout was the browser giving up, not the user.
const TIMEOUT_SLACK_MS = 2_000;

/**
 * Whether WebAuthn can run on this page, and, given a relying-party id, for that party. The desktop
 * web view never can: its app-protocol origin is no web address of the relying party.
 */
export function passkeysUsableHere(rpId?: string): boolean {
  if (isDesktopShell()) return false;
  if (typeof window === "undefined" || !window.isSecureContext) return false;
  if (typeof window.PublicKeyCredential === "undefined" || !navigator.credentials) return false;
  if (rpId === undefined) return true;
  const host = window.location.hostname;
  return host === rpId || host.endsWith(`.${rpId}`);
}

function namedError(name: string, message: string): Error {
  const error = new Error(message);
  error.name = name;
  return error;
}

/** Asks the platform for a credential with the cloud's options and answers it encoded. */
export async function runPasskeyPrompt(
  kind: PromptKind,
  options: unknown,
  now: () => number = Date.now,
): Promise<Record<string, unknown>> {
  const publicKey =
    kind === "create" ? decodeCreationOptions(options) : decodeRequestOptions(options);
  const timeout = optionsTimeoutMs(options);
  const openedAt = now();
  let credential: Credential | null;
  try {
    credential =
      kind === "create"
        ? await navigator.credentials.create({
            publicKey: publicKey as PublicKeyCredentialCreationOptions,
          })
        : await navigator.credentials.get({
            publicKey: publicKey as PublicKeyCredentialRequestOptions,
          });
  } catch (error) {
    const name = error instanceof Error ? error.name : "";
    if (
      (name === "NotAllowedError" || name === "AbortError") &&
      timeout > 0 &&
      now() - openedAt >= timeout - TIMEOUT_SLACK_MS
    ) {
      throw namedError("TimeoutError", "The passkey prompt timed out.");
    }
    throw error;
  }
  if (!credential) throw namedError("NotAllowedError", "No passkey");
  return encodeCredential(credential as PublicKeyCredential);
}
