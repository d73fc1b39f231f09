// In-memory diagnostics log of the last problems of this page; never stored.

export interface ErrorLogEntry {
  atMs: number;
  where: string;
  message: string;
}

/** The last entries of this page, oldest first. */
export type ErrorLog = readonly ErrorLogEntry[];

export const ERROR_LOG_LIMIT = 40;
const REDACTED = "[redacted]";

// The log ends up in support reports, so secrets are cut out before an entry is kept.
const SECRET_PATTERNS: ReadonlyArray<[RegExp, string]> = [
  [/([?&]auth=)[^&#\s"']*/gi, `$1${REDACTED}`],
  [/\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*/g, REDACTED],
  [/\b(Bearer\s+)[A-Za-z0-9._~+/=-]+/gi, `$1${REDACTED}`],
  [
    /("?(?:password|passwd|idToken|id_token|refreshToken|refresh_token|token)"?\s*[:=]\s*)("[^"]*"|'[^']*'|[^\s,;&}]+)/gi,
    `$1${REDACTED}`,
  ],
];

export function redactSecrets(text: string): string {
  return SECRET_PATTERNS.reduce(
    (result, [pattern, replacement]) => result.replace(pattern, replacement),
    text,
  );
}

export function describeError(value: unknown): string {
  if (value instanceof Error) return `${value.name}: ${value.message}`;
  if (typeof value === "string") return value;
  try {
    return String(value);
  } catch {
    return "unknown error";
  }
}

let entries: ErrorLogEntry[] = [];

export function logError(where: string, error: unknown, nowMs: number = Date.now()): void {
  entries.push({
    atMs: nowMs,
    where: redactSecrets(where),
    message: redactSecrets(describeError(error)),
  });
  if (entries.length > ERROR_LOG_LIMIT) entries = entries.slice(entries.length - ERROR_LOG_LIMIT);
}

export function errorLogEntries(): ErrorLog {
  return entries.slice();
}

export function clearErrorLog(): void {
  entries = [];
}
