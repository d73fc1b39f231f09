// What the code overlay shows, kept outside React: making a code signs this tab out, and the
// overlay must outlive the banner and panel that started it.
import { useSyncExternalStore } from "react";
import { AccountApiError, callAccountEndpointSignedIn } from "../accountApi";
import { cloudHandles } from "../../runtime/cloud";

interface Names {
  factory: string;
  owner: string;
}

export type StaffCodeState =
  | null
  | ({ kind: "being-made" } & Names)
  | ({
      kind: "code";
      code: string;
      expiresAt: string;
      reason: string;
      devicesSignedOut: boolean;
      backupEmailRemoved: boolean;
      codeEmailed?: boolean;
    } & Names)
  | ({ kind: "not-arrived"; made: "no" | "unknown"; message: string } & Names);

let current: StaffCodeState = null;
const listeners = new Set<() => void>();

export function setStaffCodeState(next: StaffCodeState): void {
  current = next;
  for (const listener of listeners) listener();
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

export const useStaffCodeState = () => useSyncExternalStore(subscribe, () => current);

export type StaffCodeKind = "temporary" | "handover";
const VISIT_ENDED_TEXT = "This visit had already ended.";
const CODE_FAILED_TEXT = "The code could not be made.";

const text = (value: unknown) => (typeof value === "string" ? value : "");

/**
 * Makes the owner's code and shows it in the overlay. Answers a sentence for the confirmation
 * when the refusal leaves the visit as it was, else null.
 */
export async function makeStaffCode(kind: StaffCodeKind, names: Names): Promise<string | null> {
  setStaffCodeState({ kind: "being-made", ...names });
  try {
    const reply = await callAccountEndpointSignedIn(
      "staffAccounts",
      kind === "temporary" ? { action: "make_code", reason: "recovery" } : { action: "make_code" },
    );
    setStaffCodeState({
      kind: "code",
      code: text(reply.code),
      expiresAt: text(reply.expires_at),
      reason: text(reply.reason),
      devicesSignedOut: reply.devices_signed_out !== false,
      backupEmailRemoved: reply.backup_email_removed === true,
      ...(typeof reply.code_emailed === "boolean" ? { codeEmailed: reply.code_emailed } : {}),
      ...names,
    });
    return null;
  } catch (error) {
    const status = error instanceof AccountApiError ? error.status : 0;
    const code = error instanceof AccountApiError ? error.code : "";
    const message = (error instanceof Error && error.message) || CODE_FAILED_TEXT;
    const refused = status >= 400 && status < 500;
    if (code === "signed_out" || status === 401) {
      setStaffCodeState({ kind: "not-arrived", made: "no", message: VISIT_ENDED_TEXT, ...names });
    } else if (refused && cloudHandles.auth.currentUser) {
      setStaffCodeState(null);
      return message;
    } else {
      setStaffCodeState({
        kind: "not-arrived",
        made: refused ? "no" : "unknown",
        message,
        ...names,
      });
    }
    return null;
  }
}
