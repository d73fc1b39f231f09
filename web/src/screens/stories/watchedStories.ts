// Which day stories this device has watched, shared by every open view of the page.
import { readStoredJson, writeStoredJson } from "../../runtime/storage";

export const WATCHED_KEY = "zuvo.dayStory.seen.v1";
const WATCHED_KEPT = 21;

const listeners = new Set<() => void>();

function entryOf(factoryId: string, localDate: string): string {
  return `${factoryId}:${localDate}`;
}

function textsOf(value: unknown[]): string[] {
  return value.filter((entry): entry is string => typeof entry === "string");
}

export function readWatched(): string[] {
  return textsOf(readStoredJson<unknown[]>(WATCHED_KEY, []));
}

/** The list as stored text holds it; anything unreadable is an empty list. */
export function watchedFromText(text: string | null): string[] {
  try {
    const value: unknown = JSON.parse(text ?? "[]");
    return Array.isArray(value) ? textsOf(value) : [];
  } catch {
    return [];
  }
}

export function isWatched(watched: readonly string[], factoryId: string, localDate: string) {
  return watched.includes(entryOf(factoryId, localDate));
}

/** Adds the story at the front; a staff session records nothing. */
export function markWatched(factoryId: string, localDate: string, staff: boolean): void {
  if (staff) return;
  const entry = entryOf(factoryId, localDate);
  const watched = readWatched();
  if (watched.includes(entry)) return;
  writeStoredJson(WATCHED_KEY, [entry, ...watched].slice(0, WATCHED_KEPT));
  for (const listener of listeners) listener();
}

/** Called on every change, from this view or (through the storage event) another window. */
export function subscribeWatched(listener: () => void): () => void {
  listeners.add(listener);
  const fromElsewhere = (event: StorageEvent) => {
    if (event.key === WATCHED_KEY || event.key === null) listener();
  };
  globalThis.addEventListener?.("storage", fromElsewhere);
  return () => {
    listeners.delete(listener);
    globalThis.removeEventListener?.("storage", fromElsewhere);
  };
}
