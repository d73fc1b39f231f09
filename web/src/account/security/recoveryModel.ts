// What the recovery section shows of the cloud's last recovery answer.

export type RecoveryState = "none" | "pending" | "waiting" | "active";

export interface Recovery {
  state: RecoveryState;
  email: string;
  pendingEmail: string;
  unprovedEmail: string;
  addedAt: string;
  usableFrom: string;
  resendInS: number;
}

const STATES: readonly RecoveryState[] = ["none", "pending", "waiting", "active"];
const text = (value: unknown) => (typeof value === "string" ? value : "");

export function readRecovery(value: unknown): Recovery {
  const r = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  const state = STATES.find((s) => s === r.state) ?? "none";
  const resend = typeof r.resend_in_s === "number" && r.resend_in_s > 0 ? r.resend_in_s : 0;
  return {
    state,
    email: text(r.email),
    pendingEmail: text(r.pending_email),
    unprovedEmail: text(r.unproved_email),
    addedAt: text(r.added_at),
    usableFrom: text(r.usable_from),
    resendInS: Math.floor(resend),
  };
}

const DAY = new Intl.DateTimeFormat("en-GB", {
  day: "numeric",
  month: "short",
  year: "numeric",
  timeZone: "Asia/Kolkata",
});

/** "18 Dec 2026"; an unreadable date stays as the cloud wrote it. */
export function recoveryDate(iso: string): string {
  const ms = Date.parse(iso);
  return Number.isFinite(ms) ? DAY.format(ms) : iso;
}

export function recoveryPill(r: Recovery): string | null {
  if (r.state === "active") return "Active";
  if (r.state === "waiting") return `Ready on ${recoveryDate(r.usableFrom)}`;
  if (r.state === "pending") return "Waiting for the code";
  return r.unprovedEmail ? "Not in use" : null;
}

/** The address shown and the sentences under it, when no code is awaited. */
export function recoveryLines(
  r: Recovery,
  signInEmail: string,
): { address: string; lines: string[] } {
  if (r.email && (r.state === "active" || r.state === "waiting")) {
    const from = recoveryDate(r.usableFrom);
    return r.state === "active"
      ? {
          address: r.email,
          lines: [
            `Can receive reset links since ${from}`,
            `If you forget your password, the reset link goes here and to ${signInEmail}.`,
          ],
        }
      : {
          address: r.email,
          lines: [
            `Added on ${recoveryDate(r.addedAt)}. For your safety it can be used for password resets from ${from}.`,
            `We told ${signInEmail} it was added. Didn't add it? Remove it now.`,
          ],
        };
  }
  if (r.unprovedEmail)
    return {
      address: r.unprovedEmail,
      lines: [
        "Saved before recovery emails were checked, so password reset links don't go here. Add it again to use it.",
      ],
    };
  return {
    address: "",
    lines: [
      "No recovery email yet. Add a second address you can always open. If you forget your password, the reset link goes there too.",
    ],
  };
}
