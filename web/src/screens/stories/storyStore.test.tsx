import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { clearPerUserCaches } from "../../runtime/perUserCaches";
import { parseDayStory } from "./dayStory";
import { STORY_START_MS, storyDocument } from "./storyFixture";
import { fetchDayStory, nextStoryWait, useDayStories, type StoryReaders } from "./storyStore";
import {
  isWatched,
  markWatched,
  readWatched,
  subscribeWatched,
  WATCHED_KEY,
} from "./watchedStories";

const HOUR = 3_600_000;
const MIN = 60_000;
const DAY = 24 * HOUR;

function storyOf(date: string, dayEndMs: number) {
  return storyDocument({ local_date: date, day_start_ms: dayEndMs - DAY, day_end_ms: dayEndMs });
}

/** A cloud of stored documents, counting what is read. */
function fakeCloud(docs: Record<string, unknown>[]) {
  const calls = { lists: 0, ones: [] as string[] };
  let failing: Error | null = null;
  const readers: StoryReaders = {
    readNewest: async (_path, most) => {
      calls.lists += 1;
      if (failing) throw failing;
      return [...docs]
        .sort((a, b) => String(b.local_date).localeCompare(String(a.local_date)))
        .slice(0, most)
        .map((d) => ({ ...d, id: String(d.local_date) }));
    },
    readOne: async (path) => {
      calls.ones.push(path);
      if (failing) throw failing;
      return docs.find((d) => path.endsWith(`/${String(d.local_date)}`)) ?? null;
    },
  };
  return {
    readers,
    calls,
    docs,
    fail: (e: Error | null) => {
      failing = e;
    },
  };
}

const END_14 = STORY_START_MS + DAY; // the 14th's day ends at 06:00 on the 15th

function mount(readers: StoryReaders, nowMs: number, enabled = true) {
  return renderHook(
    ({ now, on }: { now: number; on: boolean }) => useDayStories("F1", on, now, readers),
    { initialProps: { now: nowMs, on: enabled } },
  );
}

beforeEach(() => clearPerUserCaches());
afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("nextStoryWait", () => {
  const story = parseDayStory(storyOf("2026-12-04", Date.UTC(2026, 11, 4, 6)))!;
  it.each([
    ["before it is due", Date.UTC(2026, 11, 5, 5, 59), null],
    ["when due", Date.UTC(2026, 11, 5, 6), "06:30-12:30"],
    ["until two hours after the window", Date.UTC(2026, 11, 5, 14, 29), "06:30-12:30"],
    ["given up after that", Date.UTC(2026, 11, 5, 14, 30), null],
  ])("%s", (_what, now, want) => {
    const wait = nextStoryWait([story], now);
    if (want === null) return expect(wait).toBeNull();
    expect(wait?.localDate).toBe("2026-12-05");
    const hhmm = (ms: number) => new Date(ms).toISOString().slice(11, 16);
    expect(`${hhmm(wait!.fromMs)}-${hhmm(wait!.toMs)}`).toBe(want);
  });
});

describe("useDayStories", () => {
  it("reads the newest eight once, skips what does not parse, and reuses them for 30 minutes", async () => {
    const docs = Array.from({ length: 9 }, (_, i) =>
      storyOf(`2026-12-0${i + 1}`, END_14 - (13 - i) * DAY),
    );
    docs.push({ ...storyOf("2026-12-10", END_14 - 4 * DAY), version: 2 });
    const cloud = fakeCloud(docs);
    const now = END_14 - 4 * DAY + HOUR;
    const { result, rerender } = mount(cloud.readers, now);
    await waitFor(() => expect(result.current.stories).toHaveLength(7));
    expect(result.current.stories[0].local_date).toBe("2026-12-09");
    expect(cloud.calls.lists).toBe(1);
    rerender({ now: now + 29 * MIN, on: true });
    expect(cloud.calls.lists).toBe(1);
    rerender({ now: now + 30 * MIN, on: true });
    await waitFor(() => expect(cloud.calls.lists).toBe(2));
  });

  it("reads nothing while not enabled", () => {
    const cloud = fakeCloud([storyOf("2026-12-14", END_14)]);
    const { result } = mount(cloud.readers, END_14 + HOUR, false);
    expect(cloud.calls.lists).toBe(0);
    expect(result.current).toEqual({ stories: [], wait: null, error: null });
  });

  it("asks for the next story from 10 minutes before its window, every 10 minutes, until it comes", async () => {
    const cloud = fakeCloud([storyOf("2026-12-14", END_14)]);
    const due = END_14 + DAY;
    const { result, rerender } = mount(cloud.readers, due + 5 * MIN);
    await waitFor(() => expect(result.current.stories).toHaveLength(1));
    expect(result.current.wait?.localDate).toBe("2026-12-15");
    expect(cloud.calls.ones).toEqual([]);
    rerender({ now: due + 20 * MIN, on: true });
    await waitFor(() => expect(cloud.calls.ones).toHaveLength(1));
    const wait = result.current.wait;
    rerender({ now: due + 29 * MIN, on: true });
    expect(cloud.calls.ones).toHaveLength(1);
    expect(result.current.wait).toBe(wait);
    cloud.docs.push(storyOf("2026-12-15", due));
    rerender({ now: due + 30 * MIN, on: true });
    await waitFor(() => expect(result.current.stories[0].local_date).toBe("2026-12-15"));
    expect(cloud.calls.ones).toEqual([
      "factory_configs/F1/day_stories/2026-12-15",
      "factory_configs/F1/day_stories/2026-12-15",
    ]);
    expect(result.current.wait).toBeNull();
  });

  it("a failed read keeps what is shown and says why", async () => {
    const cloud = fakeCloud([storyOf("2026-12-14", END_14)]);
    const { result, rerender } = mount(cloud.readers, END_14 + HOUR);
    await waitFor(() => expect(result.current.stories).toHaveLength(1));
    cloud.fail(new Error("Network down."));
    rerender({ now: END_14 + 2 * HOUR, on: true });
    await waitFor(() => expect(result.current.error).toBe("Network down."));
    expect(result.current.stories).toHaveLength(1);
    cloud.fail(new Error(""));
    rerender({ now: END_14 + 3 * HOUR, on: true });
    await waitFor(() => expect(result.current.error).toBe("Could not read the day's stories."));
  });

  it("a story fetched by date joins the list; sign-out forgets them", async () => {
    const cloud = fakeCloud([storyOf("2026-12-14", END_14), storyOf("2026-12-13", END_14 - DAY)]);
    const { result } = mount(cloud.readers, END_14 + HOUR);
    await waitFor(() => expect(result.current.stories).toHaveLength(2));
    cloud.docs[1] = { ...cloud.docs[1], revision: 4 };
    await act(() => fetchDayStory("F1", "2026-12-13", cloud.readers));
    expect(result.current.stories[1].revision).toBe(4);
    expect(await fetchDayStory("F1", "2026-12-01", cloud.readers)).toBeNull();
    act(() => clearPerUserCaches());
    expect(result.current.stories).toEqual([]);
  });
});

describe("the watched list", () => {
  it("adds at the front once, keeps 21 and tells every view", () => {
    let heard = 0;
    const stop = subscribeWatched(() => (heard += 1));
    for (let day = 1; day <= 22; day += 1)
      markWatched("F1", `2026-11-${String(day).padStart(2, "0")}`, false);
    markWatched("F1", "2026-11-22", false);
    const watched = readWatched();
    expect(watched).toHaveLength(21);
    expect(watched[0]).toBe("F1:2026-11-22");
    expect(isWatched(watched, "F1", "2026-11-01")).toBe(false);
    expect(heard).toBe(22);
    window.dispatchEvent(new StorageEvent("storage", { key: WATCHED_KEY }));
    expect(heard).toBe(23);
    stop();
  });

  it("a staff session marks nothing; a broken record reads as empty", () => {
    markWatched("F1", "2026-12-14", true);
    expect(localStorage.getItem(WATCHED_KEY)).toBeNull();
    localStorage.setItem(WATCHED_KEY, '["F1:2026-12-13", 5, null');
    expect(readWatched()).toEqual([]);
    localStorage.setItem(WATCHED_KEY, '["F1:2026-12-13", 5]');
    expect(readWatched()).toEqual(["F1:2026-12-13"]);
  });
});
