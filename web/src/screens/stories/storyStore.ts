// The day stories read from the cloud, per factory: the newest eight, reused for half an
// hour, and the next story asked for around the time it is expected. One-time reads only.
import { useEffect, useMemo, useSyncExternalStore } from "react";
import {
  readDocument,
  readNewestById,
  type DocumentReader,
  type NewestByIdReader,
} from "../../runtime/documents";
import { registerPerUserCache } from "../../runtime/perUserCaches";
import { HOUR_MS, MINUTE_MS, addDays, dayKeyFromDate } from "../../runtime/time";
import { parseDayStory, type DayStory } from "./dayStory";

export const STORIES_KEPT = 8;
const LIST_REUSE_MS = 30 * MINUTE_MS;
const POLL_MS = 10 * MINUTE_MS;
const READ_FAILED = "Could not read the day's stories.";

export interface StoryWait {
  localDate: string;
  fromMs: number;
  toMs: number;
}

export interface StoryReaders {
  readNewest: NewestByIdReader;
  readOne: DocumentReader;
}

const cloudReaders: StoryReaders = { readNewest: readNewestById, readOne: readDocument };

interface FactoryStories {
  readAtMs: number | null;
  triedAtMs: number | null;
  stories: DayStory[];
  error: string | null;
  busy: boolean;
}

const memory = new Map<string, FactoryStories>();
const listeners = new Set<() => void>();
let generation = 0;

function changed(): void {
  generation += 1;
  for (const listener of listeners) listener();
}

registerPerUserCache("dayStories", () => {
  memory.clear();
  changed();
});

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function entryOf(factoryId: string): FactoryStories {
  let entry = memory.get(factoryId);
  if (!entry) {
    entry = { readAtMs: null, triedAtMs: null, stories: [], error: null, busy: false };
    memory.set(factoryId, entry);
  }
  return entry;
}

function storiesPath(factoryId: string): string[] {
  return ["factory_configs", factoryId, "day_stories"];
}

/** Newest first, one per date, at most eight. */
export function newestStories(stories: readonly DayStory[]): DayStory[] {
  const byDate = new Map<string, DayStory>();
  for (const story of stories) byDate.set(story.local_date, story);
  return [...byDate.values()]
    .sort((a, b) => (a.local_date < b.local_date ? 1 : a.local_date > b.local_date ? -1 : 0))
    .slice(0, STORIES_KEPT);
}

function nextDate(localDate: string): string {
  const [year, month, day] = localDate.split("-").map(Number);
  return dayKeyFromDate(addDays({ year, month, day }, 1));
}

/** The story expected next, from the newest one's end; none before it is due or long after. */
export function nextStoryWait(stories: readonly DayStory[], nowMs: number): StoryWait | null {
  const [newest] = stories;
  if (!newest) return null;
  const due = newest.day_end_ms + 24 * HOUR_MS;
  const fromMs = due + 30 * MINUTE_MS;
  const toMs = due + 6.5 * HOUR_MS;
  if (nowMs < due || nowMs >= toMs + 2 * HOUR_MS) return null;
  return { localDate: nextDate(newest.local_date), fromMs, toMs };
}

function failure(e: unknown): string {
  return e instanceof Error && e.message ? e.message : READ_FAILED;
}

async function readList(factoryId: string, nowMs: number, readers: StoryReaders): Promise<void> {
  const entry = entryOf(factoryId);
  entry.busy = true;
  try {
    const docs = await readers.readNewest(storiesPath(factoryId), STORIES_KEPT);
    const parsed = docs.map(parseDayStory).filter((s): s is DayStory => s !== null);
    Object.assign(entry, { stories: newestStories(parsed), readAtMs: nowMs, error: null });
  } catch (e) {
    entry.error = failure(e);
    entry.readAtMs = nowMs;
  } finally {
    entry.busy = false;
    changed();
  }
}

/** The story of that date, or null; a story read this way replaces the store's entry. */
export async function fetchDayStory(
  factoryId: string,
  localDate: string,
  readers: StoryReaders = cloudReaders,
): Promise<DayStory | null> {
  const data = await readers.readOne(`${storiesPath(factoryId).join("/")}/${localDate}`);
  const story = parseDayStory(data);
  if (story && story.local_date === localDate) {
    const entry = entryOf(factoryId);
    entry.stories = newestStories([
      story,
      ...entry.stories.filter((s) => s.local_date !== localDate),
    ]);
    changed();
  }
  return story;
}

async function pollNext(
  factoryId: string,
  wait: StoryWait,
  nowMs: number,
  readers: StoryReaders,
): Promise<void> {
  const entry = entryOf(factoryId);
  entry.busy = true;
  entry.triedAtMs = nowMs;
  try {
    await fetchDayStory(factoryId, wait.localDate, readers);
    entry.error = null;
  } catch (e) {
    entry.error = failure(e);
  } finally {
    entry.busy = false;
    changed();
  }
}

/** What the store would read now, if anything. */
function dueRead(
  entry: FactoryStories,
  nowMs: number,
): { kind: "list" } | { kind: "next"; wait: StoryWait } | null {
  if (entry.busy) return null;
  if (entry.readAtMs === null || nowMs - entry.readAtMs >= LIST_REUSE_MS) return { kind: "list" };
  const wait = nextStoryWait(entry.stories, nowMs);
  if (!wait || nowMs < wait.fromMs - POLL_MS) return null;
  const last = Math.max(entry.readAtMs, entry.triedAtMs ?? -Infinity);
  return nowMs - last >= POLL_MS ? { kind: "next", wait } : null;
}

export interface DayStoriesState {
  stories: DayStory[];
  wait: StoryWait | null;
  error: string | null;
}

export function useDayStories(
  factoryId: string,
  enabled: boolean,
  nowMs: number,
  readers: StoryReaders = cloudReaders,
): DayStoriesState {
  const version = useSyncExternalStore(subscribe, () => generation);
  useEffect(() => {
    if (!enabled || !factoryId) return;
    const read = dueRead(entryOf(factoryId), nowMs);
    if (read?.kind === "list") void readList(factoryId, nowMs, readers);
    else if (read?.kind === "next") void pollNext(factoryId, read.wait, nowMs, readers);
  }, [factoryId, enabled, nowMs, readers, version]);
  const entry = factoryId ? memory.get(factoryId) : undefined;
  const stories = entry?.stories;
  const error = entry?.error ?? null;
  // Recomputed every tick, but the same window keeps the same object: the strip draws
  // again only when it changes.
  const next = nextStoryWait(stories ?? [], nowMs);
  const waitKey = next ? JSON.stringify(next) : "";
  const wait = useMemo<StoryWait | null>(
    () => (waitKey ? (JSON.parse(waitKey) as StoryWait) : null),
    [waitKey],
  );
  return useMemo(() => ({ stories: stories ?? [], wait, error }), [stories, wait, error]);
}
