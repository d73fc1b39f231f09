/** A staff visit as the identity-token claims describe it. */
export interface StaffSession {
  staffUid: string;
  staffEmail: string;
  visitId: string;
  sinceMs: number;
}

export type TokenClaims = Record<string, unknown>;

const text = (value: unknown) => (typeof value === "string" ? value : "");
const seconds = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value)
    ? value
    : typeof value === "string" && value.trim() !== "" && Number.isFinite(Number(value))
      ? Number(value)
      : null;

export function staffSessionFromClaims(claims: TokenClaims): StaffSession | null {
  const staffUid = text(claims.zuvo_staff_uid).trim();
  if (!staffUid) return null;
  const since = seconds(claims.zuvo_staff_since) ?? seconds(claims.auth_time);
  return {
    staffUid,
    staffEmail: text(claims.zuvo_staff_email),
    visitId: text(claims.zuvo_staff_visit),
    sinceMs: since === null ? 0 : since * 1000,
  };
}
