// Guarded reads and writes of web-view storage: a failing storage never reaches a screen.
// Stand-in until the shared guarded-storage module lands.

export type StorageArea = "local" | "session";

function area(which: StorageArea): Storage {
  return which === "local" ? window.localStorage : window.sessionStorage;
}

export function readStoredText(key: string, which: StorageArea = "local"): string | null {
  try {
    return area(which).getItem(key);
  } catch {
    return null;
  }
}

export function writeStoredText(key: string, value: string, which: StorageArea = "local"): boolean {
  try {
    area(which).setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeStored(key: string, which: StorageArea = "local"): void {
  try {
    area(which).removeItem(key);
  } catch {
    // Nothing to do: a storage that refuses removal holds nothing we rely on.
  }
}

export function readStoredJson<T>(key: string, fallback: T): unknown {
  const raw = readStoredText(key);
  if (raw === null) return fallback;
  try {
    return JSON.parse(raw) as unknown;
  } catch {
    return fallback;
  }
}

export function writeStoredJson(key: string, value: unknown): void {
  writeStoredText(key, JSON.stringify(value));
}
