import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clearPerUserCaches } from "../../runtime/perUserCaches";
import { STORY_SLOT_ID } from "../../workspace/screens";
import { DayStories } from "./DayStories";
import { STORY_START_MS, storyDocument } from "./storyFixture";
import type { StoryReaders } from "./storyStore";
import { markWatched } from "./watchedStories";

const stripRenders = vi.hoisted(() => ({ count: 0 }));
// The strip as it is, counted each time it draws.
vi.mock("./StoryStrip", async (importOriginal) => {
  const real = await importOriginal<typeof import("./StoryStrip")>();
  const { createElement, memo } = await import("react");
  return {
    StoryStrip: memo((props: Parameters<typeof real.StoryStrip>[0]) => {
      stripRenders.count += 1;
      return createElement(real.StoryStrip, props);
    }),
  };
});

const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const END_14 = STORY_START_MS + DAY; // 06:00 IST on the 15th

function readersOf(days: number): StoryReaders {
  const docs = Array.from({ length: days }, (_, i) => {
    const end = END_14 - i * DAY;
    const date = new Date(end - DAY + 6 * HOUR).toISOString().slice(0, 10);
    return storyDocument({
      local_date: date,
      day_start_ms: end - DAY,
      day_end_ms: end,
      cover: { rolls: i === 1 ? 1 : 1200 + i, machines: 4 },
    });
  });
  return {
    readNewest: async (_path, most) => docs.slice(0, most).map((d) => ({ ...d, id: "" })),
    readOne: async () => null,
  };
}

function mount(readers: StoryReaders, nowMs: number, openScreen = vi.fn()) {
  const props = { factoryId: "F1", timezone: "Asia/Kolkata", active: true, openScreen, readers };
  const view = render(
    <>
      <div id={STORY_SLOT_ID} />
      <DayStories {...props} nowMs={nowMs} />
    </>,
  );
  return {
    ...view,
    at: (now: number) =>
      view.rerender(
        <>
          <div id={STORY_SLOT_ID} />
          <DayStories {...props} nowMs={now} />
        </>,
      ),
  };
}

const rings = () => screen.queryAllByRole("button", { name: /^Yesterday's story, / });

beforeEach(() => clearPerUserCaches());
afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("the story strip", () => {
  it("shows the newest 7 of 9 stories, yesterday first, fresh until watched", async () => {
    markWatched("F1", "2026-12-13", false);
    mount(readersOf(9), END_14 + 2 * HOUR);
    await waitFor(() => expect(rings()).toHaveLength(7));
    expect(rings().map((r) => r.getAttribute("aria-label"))).toEqual([
      "Yesterday's story, Yesterday. 1,200 rolls.",
      "Yesterday's story, Sun 13 Dec. 1 roll. Watched",
      "Yesterday's story, Sat 12 Dec. 1,202 rolls.",
      "Yesterday's story, Fri 11 Dec. 1,203 rolls.",
      "Yesterday's story, Thu 10 Dec. 1,204 rolls.",
      "Yesterday's story, Wed 9 Dec. 1,205 rolls.",
      "Yesterday's story, Tue 8 Dec. 1,206 rolls.",
    ]);
    expect(rings()[0].hasAttribute("data-fresh")).toBe(true);
    expect(rings()[1].hasAttribute("data-fresh")).toBe(false);
    const face = [...rings()[0].querySelectorAll("[data-face]")].map((e) =>
      e.getAttribute("data-face"),
    );
    expect(face).toEqual(["14", "Mon"]);
    act(() => markWatched("F1", "2026-12-14", false));
    expect(rings()[0].hasAttribute("data-fresh")).toBe(false);
  });

  it("a ring's press asks for that story", async () => {
    const { container } = mount(readersOf(2), END_14 + 2 * HOUR);
    await waitFor(() => expect(rings()).toHaveLength(2));
    fireEvent.click(rings()[1]);
    expect(
      container.querySelector("[data-story-request]")?.getAttribute("data-story-request"),
    ).toBe("2026-12-13");
  });

  it("while the next story is on its way a waiting ring leads, with its pop-up", async () => {
    const openScreen = vi.fn();
    const { at } = mount(readersOf(1), END_14 + DAY + 10 * 60_000, openScreen);
    const waiting = await screen.findByRole("button", {
      name: "Yesterday's story is on its way. 6:30 AM–12:30 PM",
    });
    expect(rings()[0].getAttribute("aria-label")).toBe(
      "Yesterday's story, Mon 14 Dec. 1,200 rolls.",
    );
    fireEvent.click(waiting);
    const popUp = screen.getByRole("dialog", { name: "Yesterday's story is on its way" });
    expect(popUp.textContent).toContain(
      "Usually ready between 6:30 AM and 12:30 PM, once every shift's figures are in.",
    );
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(waiting);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(waiting);
    fireEvent.click(screen.getByRole("button", { name: "Open yesterday's report now" }));
    expect(openScreen).toHaveBeenCalledWith("reports");
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(waiting);
    at(END_14 + 2 * DAY + 3 * HOUR);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.queryByRole("button", { name: /on its way/ })).toBeNull();
  });

  it("draws nothing without stories or a slot", async () => {
    const readers = readersOf(0);
    render(
      <DayStories
        factoryId="F1"
        timezone="Asia/Kolkata"
        nowMs={END_14}
        active
        openScreen={vi.fn()}
        readers={readers}
      />,
    );
    await act(async () => {});
    expect(screen.queryAllByRole("button")).toHaveLength(0);
  });

  it("a minute of ticks draws the strip again only when what it shows changes", async () => {
    const { at } = mount(readersOf(3), END_14 + 2 * HOUR);
    await waitFor(() => expect(rings()).toHaveLength(3));
    const settled = stripRenders.count;
    for (let s = 1; s <= 60; s += 1) at(END_14 + 2 * HOUR + s * 1000);
    expect(stripRenders.count).toBe(settled);
    // A new factory day changes the first label.
    at(END_14 + DAY + 2 * HOUR);
    expect(stripRenders.count).toBe(settled + 1);
    expect(rings()[0].getAttribute("aria-label")).toBe(
      "Yesterday's story, Mon 14 Dec. 1,200 rolls.",
    );
  });
});
