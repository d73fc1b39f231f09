import { readStoredJson, writeStoredJson } from "../runtime/storage";

export const REMEMBERED_ACCOUNTS_KEY = "zuvo-app-remembered-accounts";
const REMEMBERED_LIMIT = 4;

export const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export interface RememberedAccount {
  email: string;
  displayName?: string;
  lastUsedMs: number;
}

function readAll(): RememberedAccount[] {
  const stored = readStoredJson<unknown[]>(REMEMBERED_ACCOUNTS_KEY, []);
  const accounts: RememberedAccount[] = [];
  for (const entry of stored) {
    if (typeof entry !== "object" || entry === null) continue;
    const e = entry as Record<string, unknown>;
    if (typeof e.email !== "string" || !EMAIL_PATTERN.test(e.email)) continue;
    const account: RememberedAccount = {
      email: e.email,
      lastUsedMs:
        typeof e.lastUsedMs === "number" && Number.isFinite(e.lastUsedMs) ? e.lastUsedMs : 0,
    };
    if (typeof e.displayName === "string") account.displayName = e.displayName;
    accounts.push(account);
  }
  return accounts.sort((a, b) => b.lastUsedMs - a.lastUsedMs);
}

export function readRememberedAccounts(): RememberedAccount[] {
  return readAll().slice(0, REMEMBERED_LIMIT);
}

const sameEmail = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

export function rememberAccount(
  email: string,
  displayName?: string | null,
  nowMs: number = Date.now(),
): void {
  const entry: RememberedAccount = { email: email.trim(), lastUsedMs: nowMs };
  const name = displayName?.trim();
  if (name) entry.displayName = name;
  const rest = readAll().filter((a) => !sameEmail(a.email, email));
  writeStoredJson(REMEMBERED_ACCOUNTS_KEY, [entry, ...rest].slice(0, REMEMBERED_LIMIT));
}

export function updateRememberedName(email: string, name: string): void {
  const trimmed = name.trim();
  if (!trimmed) return;
  const known = readAll().find((a) => sameEmail(a.email, email));
  if (known && known.displayName !== trimmed) rememberAccount(email, trimmed);
}

export function forgetAccount(email: string): void {
  writeStoredJson(
    REMEMBERED_ACCOUNTS_KEY,
    readAll().filter((a) => !sameEmail(a.email, email)),
  );
}

export function accountInitials(text: string): string {
  const t = text.trim();
  if (!t) return "?";
  if (t.includes("@")) return [...t].slice(0, 2).join("").toUpperCase();
  const words = t.split(/\s+/);
  const first = [...words[0]];
  const initials =
    words.length > 1 ? first[0] + [...words[words.length - 1]][0] : first.slice(0, 2).join("");
  return initials.toUpperCase();
}

const AVATAR_GRADIENTS = [
  "linear-gradient(135deg, #5b8def, #7a5cf0)",
  "linear-gradient(135deg, #1fb5a8, #2a7de1)",
  "linear-gradient(135deg, #f39c4a, #e5566d)",
  "linear-gradient(135deg, #48b36b, #1e8c7e)",
  "linear-gradient(135deg, #d35fb7, #7d5ce6)",
  "linear-gradient(135deg, #e0b236, #e0703a)",
];

export function accountAvatarGradient(email: string): string {
  let sum = 0;
  for (let i = 0; i < email.length; i += 1) sum += email.charCodeAt(i);
  return AVATAR_GRADIENTS[sum % AVATAR_GRADIENTS.length];
}
