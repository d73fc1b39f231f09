// The last password or e-mailed-code sign-in on this page: the passkey offer follows only that one.
// A passkey sign-in clears it, so nobody is offered what they just used.

export interface RecentSignIn {
  email: string;
  atMs: number;
}

let recent: RecentSignIn | null = null;

export function markRecentSignIn(email: string, atMs: number = Date.now()): void {
  recent = { email: email.trim().toLowerCase(), atMs };
}

export function clearRecentSignIn(): void {
  recent = null;
}

export function recentSignIn(): RecentSignIn | null {
  return recent;
}
