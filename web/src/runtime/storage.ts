// Guarded web-view storage: a refused, failing or malformed value never reaches a
// screen, and no storage failure is ever shown to the user.

export type StorageArea = "local" | "session";

function storageOf(area: StorageArea): Storage | null {
  try {
    return area === "local" ? globalThis.localStorage : globalThis.sessionStorage;
  } catch {
    return null;
  }
}

export function readStoredText(key: string, area: StorageArea = "local"): string | null {
  try {
    return storageOf(area)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Tells a failing read apart from an absent value, for callers that must treat them differently. */
export function tryReadStoredText(
  key: string,
  area: StorageArea = "local",
): { ok: true; text: string | null } | { ok: false } {
  try {
    const storage = storageOf(area);
    if (!storage) return { ok: false };
    return { ok: true, text: storage.getItem(key) };
  } catch {
    return { ok: false };
  }
}

export function writeStoredText(key: string, text: string, area: StorageArea = "local"): boolean {
  try {
    const storage = storageOf(area);
    if (!storage) return false;
    storage.setItem(key, text);
    return true;
  } catch {
    return false;
  }
}

export function removeStored(key: string, area: StorageArea = "local"): void {
  try {
    storageOf(area)?.removeItem(key);
  } catch {
    // ignored: the guarded storage rule
  }
}

export interface StoredJsonOptions<T> {
  area?: StorageArea;
  /** The owner's shape check; without it the value must be of the default's kind. */
  accept?: (value: unknown) => value is T;
}

function kindOf(value: unknown): string {
  if (value === null) return "null";
  if (Array.isArray(value)) return "array";
  return typeof value;
}

export function readStoredJson<T>(key: string, fallback: T, options: StoredJsonOptions<T> = {}): T {
  const text = readStoredText(key, options.area);
  if (text === null) return fallback;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return fallback;
  }
  if (options.accept) return options.accept(value) ? value : fallback;
  return kindOf(value) === kindOf(fallback) ? (value as T) : fallback;
}

/** Stores the value as JSON; answers whether it was stored (callers may ignore it). */
export function writeStoredJson(key: string, value: unknown, area: StorageArea = "local"): boolean {
  let text: string | undefined;
  try {
    text = JSON.stringify(value);
  } catch {
    return false;
  }
  return text === undefined ? false : writeStoredText(key, text, area);
}
