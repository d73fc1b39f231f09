import { endpointUrl } from "../runtime/cloudConfig";
import { cloudHandles } from "../runtime/cloud";
import {
  readReplyBody,
  replyFailed,
  requestFailedText,
  type ApiReply,
} from "../runtime/httpClient";
import { signInDevice } from "./signInDevice";

export const NETWORK_ERROR_TEXT =
  "Unable to reach the service. Check your connection and try again.";
export const SIGNED_OUT_TEXT = "You are no longer signed in. Please sign in again.";

export class AccountApiError extends Error {
  constructor(
    message: string,
    readonly code: string,
    readonly status: number,
    readonly data: ApiReply,
  ) {
    super(message);
    this.name = "AccountApiError";
  }
}

/** Reads an account function's answer; `undefined` stands for no answer at all. */
export async function readAccountReply(response: Response | undefined): Promise<ApiReply> {
  if (!response) throw new AccountApiError(NETWORK_ERROR_TEXT, "network", 0, {});
  const body = await readReplyBody(response);
  if (replyFailed(response, body)) {
    const message =
      typeof body.error === "string" && body.error !== ""
        ? body.error
        : requestFailedText(response.status);
    throw new AccountApiError(
      message,
      typeof body.code === "string" ? body.code : "",
      response.status,
      body,
    );
  }
  return body;
}

/** One request shape for every account function; the token, when given, travels only in the header. */
export async function callAccountEndpoint(
  name: string,
  body: object,
  token?: string,
): Promise<ApiReply> {
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  if (token) headers.Authorization = `Bearer ${token}`;
  let response: Response | undefined;
  try {
    response = await fetch(endpointUrl(name), {
      method: "POST",
      headers,
      body: JSON.stringify(body),
    });
  } catch {
    response = undefined;
  }
  return readAccountReply(response);
}

export async function callAccountEndpointSignedIn(name: string, body: object): Promise<ApiReply> {
  const user = cloudHandles.auth.currentUser;
  if (!user) throw new AccountApiError(SIGNED_OUT_TEXT, "signed_out", 401, {});
  return callAccountEndpoint(name, body, await user.getIdToken());
}

// Answers are typed as partial: cloud values are checked where they are read.
type Answer<T> = ApiReply & Partial<T>;

interface HandoffStart {
  url: string;
  handoff_id: string;
  secret: string;
  number: number;
  expires_in_s: number;
}

export interface FirstSignInActions {
  start: {
    request: { email: string; code: string };
    answer: {
      step_token: string;
      email: string;
      kind: "handover" | "recovery";
      resend_in_s: number;
      email_code_minutes: number;
      factory_name: string;
      display_name: string;
    };
  };
  resend: { request: { email: string; step_token: string }; answer: { resend_in_s: number } };
  verify_email: {
    request: { email: string; step_token: string; email_code: string };
    answer: object;
  };
  set_password: {
    request: { email: string; step_token: string; password: string };
    answer: { kind: string };
  };
}

export interface SignInActions {
  code_start: { request: { email: string }; answer: { resend_in_s: number; code_minutes: number } };
  code_verify: {
    request: { email: string; code: string };
    answer: { token: string; email: string };
  };
  passkey_options: { request: object; answer: { challenge_id: string; options: unknown } };
  passkey_verify: {
    request: { challenge_id: string; response: unknown };
    answer: { token: string; email: string };
  };
  handoff_start: { request: object; answer: HandoffStart };
  warm: { request: object; answer: object };
  handoff_poll: {
    request: { handoff_id: string; secret: string };
    answer: { state: string; expires_in_s: number; purpose: string; token: string; email: string };
  };
  handoff_cancel: { request: { handoff_id: string; secret: string }; answer: object };
  handoff_confirm: {
    request: { handoff_id: string; secret: string; code: string };
    answer: { purpose: string; token: string; email: string };
  };
}

export interface SecurityActions {
  status: { request: object; answer: { role: string; recovery: unknown } };
  change_password: {
    request: { current_password?: string; new_password: string; sign_out_others: boolean };
    answer: { signed_out_others: boolean };
  };
  recovery_start: {
    request: { password: string; recovery_email: string };
    answer: { pending_email: string; resend_in_s: number };
  };
  recovery_resend: { request: object; answer: { resend_in_s: number } };
  recovery_confirm: { request: { code: string }; answer: { recovery: unknown } };
  recovery_cancel: { request: object; answer: object };
  recovery_remove: { request: object; answer: { recovery: unknown } };
  sign_in_methods: {
    request: object;
    answer: {
      email: string;
      passwordless: boolean;
      passkeys: unknown[];
      passkey_limit: number;
      add_needs_proof: boolean;
      rp_id: string;
      recent: unknown[];
    };
  };
  passkey_add_start: {
    request: { via: "here" | "browser"; password?: string; code?: string };
    answer: { via: "here" | "browser"; challenge_id: string; options: unknown } & HandoffStart;
  };
  passkey_add_finish: { request: { challenge_id: string; response: unknown }; answer: object };
  passkey_remove: { request: { id: string }; answer: { passkeys: unknown[] } };
  confirm_code_send: { request: object; answer: { sent_to: string; resend_in_s: number } };
  report: { request: object; answer: object };
  secure_now: { request: object; answer: { passkeys_removed: number; emailed: boolean } };
}

type ActionTable<T> = { [A in keyof T]: { request: object; answer: object } };

const SIGN_IN_DEVICE_ACTIONS: ReadonlySet<string> = new Set([
  "code_start",
  "code_verify",
  "passkey_verify",
  "handoff_start",
  "handoff_poll",
  "handoff_confirm",
]);
const SECURITY_DEVICE_ACTIONS: ReadonlySet<string> = new Set([
  "sign_in_methods",
  "passkey_add_start",
  "passkey_add_finish",
  "passkey_remove",
  "confirm_code_send",
  "report",
]);

function withDevice(
  deviceActions: ReadonlySet<string>,
  action: string,
  fields: object,
): Record<string, unknown> {
  return deviceActions.has(action)
    ? { action, ...fields, device: signInDevice() }
    : { action, ...fields };
}

type Caller<T extends ActionTable<T>> = <A extends keyof T & string>(
  action: A,
  fields: T[A]["request"],
) => Promise<Answer<T[A]["answer"]>>;

export const accountFirstSignIn: Caller<FirstSignInActions> = (action, fields) =>
  callAccountEndpoint("accountFirstSignIn", { action, ...fields });

export const accountSignIn: Caller<SignInActions> = (action, fields) =>
  callAccountEndpoint("accountSignIn", withDevice(SIGN_IN_DEVICE_ACTIONS, action, fields));

export const accountSecurity: Caller<SecurityActions> = (action, fields) =>
  callAccountEndpointSignedIn(
    "accountSecurity",
    withDevice(SECURITY_DEVICE_ACTIONS, action, fields),
  );
