import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef } from "react";
import { breakStorage, installFakeMedia, type FakeMedia } from "../../testing/fakeMedia";
import { REDUCED_MOTION_QUERY } from "../../theme/motion/reducedMotion";
import type { ScreenId } from "../screens";
import { NavRail } from "./NavRail";
import { RAIL_COLLAPSED_KEY } from "./railCollapsed";
import { BOUNCE_QUIET_MS, RAIL_ROWS, TIP_HIDE_MS, TIP_SHOW_MS } from "./railController";
import { useNavRail } from "./useNavModels";
import { useRailController } from "./useRailController";

const ROW_PITCH = 40;

interface HarnessProps {
  view?: ScreenId;
  alertCount?: number;
  openScreen?: (id: ScreenId) => void;
  zoneKey?: string;
}

function Harness({
  view = "live",
  alertCount = 0,
  openScreen = () => {},
  zoneKey = "a",
}: HarnessProps) {
  const rootRef = useRef<HTMLDivElement>(null);
  const rail = useNavRail({
    view,
    openScreen,
    activeAlertCount: alertCount,
    desktop: true,
    macLook: false,
    user: {
      displayName: "Asha Rao",
      email: "asha@mill.example",
      role: "owner",
      factoryName: "Northfield",
    },
    version: "1.0.6",
    openAbout: () => {},
  });
  useRailController(rootRef, {
    view,
    collapsed: rail.nav.collapsed,
    plusShown: rail.hasNavPlus,
    alertCount,
  });
  return (
    <div ref={rootRef}>
      <NavRail key={zoneKey} model={rail} />
    </div>
  );
}

const zone = () => document.querySelector<HTMLElement>(".zuvo-rail-zone")!;
const pill = () => document.querySelector<HTMLElement>(".zuvo-rail-pill")!;
const tip = () => document.querySelector<HTMLElement>(".zuvo-rail-tip")!;
const rowEl = (key: string) => document.querySelector<HTMLElement>(`[data-rail-row="${key}"]`)!;
const rows = () => [...document.querySelectorAll<HTMLElement>(RAIL_ROWS)];

// jsdom lays nothing out: give every rail row a fixed place so positions can be read.
const savedLayout = {
  top: Object.getOwnPropertyDescriptor(HTMLElement.prototype, "offsetTop")!,
  height: Object.getOwnPropertyDescriptor(HTMLElement.prototype, "offsetHeight")!,
};
function fakeRowLayout() {
  Object.defineProperty(HTMLElement.prototype, "offsetTop", {
    configurable: true,
    get(this: HTMLElement) {
      const list = this.closest(".zuvo-rail-nav");
      const index = list ? [...list.querySelectorAll(RAIL_ROWS)].indexOf(this) : -1;
      return index < 0 ? 0 : index * ROW_PITCH;
    },
  });
  Object.defineProperty(HTMLElement.prototype, "offsetHeight", {
    configurable: true,
    get: () => 38,
  });
}

let media: FakeMedia;
beforeEach(() => {
  localStorage.clear();
  media = installFakeMedia();
  fakeRowLayout();
});
afterEach(() => {
  cleanup();
  media.restore();
  Object.defineProperty(HTMLElement.prototype, "offsetTop", savedLayout.top);
  Object.defineProperty(HTMLElement.prototype, "offsetHeight", savedLayout.height);
  vi.useRealTimers();
  localStorage.clear();
});

describe("rail rows", () => {
  it("act on click, Enter and Space, and mark the current screen", () => {
    const openScreen = vi.fn();
    render(<Harness view="machine" openScreen={openScreen} alertCount={3} />);
    fireEvent.click(screen.getByLabelText("Orders"));
    fireEvent.keyDown(screen.getByLabelText("Alerts, 3 unread"), { key: "Enter" });
    fireEvent.keyDown(screen.getByLabelText("Settings"), { key: " " });
    fireEvent.keyDown(screen.getByLabelText("Settings"), { key: "a" });
    fireEvent.click(document.querySelector(".zuvo-rail-card")!);
    expect(openScreen.mock.calls).toEqual([["orders"], ["alerts"], ["settings"], ["account"]]);
    expect(screen.getByLabelText("Machines").getAttribute("aria-current")).toBe("page");
    expect(rowEl("fleet").dataset.railKeys).toBe("Ctrl+2");
    expect(screen.getByRole("navigation", { name: "Screens" })).toBeTruthy();
  });

  it("arrow keys, Home and End move focus through every row, wrapping round", () => {
    render(<Harness />);
    const all = rows();
    const last = all[all.length - 1];
    expect(last.className).toBe("zuvo-rail-version");
    const steps: [string, HTMLElement][] = [
      ["ArrowDown", all[1]],
      ["End", last],
      ["ArrowDown", all[0]],
      ["ArrowUp", last],
      ["ArrowUp", all[all.length - 2]],
      ["Home", all[0]],
    ];
    all[0].focus();
    for (const [key, expected] of steps) {
      const event = fireEvent.keyDown(document.activeElement!, { key });
      expect(event).toBe(false); // default prevented
      expect(document.activeElement, key).toBe(expected);
    }
    expect(fireEvent.keyDown(document.activeElement!, { key: "ArrowDown", shiftKey: true })).toBe(
      true,
    );
    expect(document.activeElement).toBe(all[0]);
  });
});

describe("collapse handle", () => {
  it("toggles the rail and remembers it", () => {
    const { unmount } = render(<Harness />);
    const handle = screen.getByLabelText("Collapse the menu to icons");
    expect(zone().dataset.rail).toBe("open");
    fireEvent.click(handle);
    expect(zone().dataset.rail).toBe("min");
    expect(handle.getAttribute("aria-label")).toBe("Show the menu names");
    expect(handle.getAttribute("aria-expanded")).toBe("false");
    expect(localStorage.getItem(RAIL_COLLAPSED_KEY)).toBe("1");
    unmount();
    render(<Harness />);
    expect(zone().dataset.rail).toBe("min");
    fireEvent.click(screen.getByLabelText("Show the menu names"));
    expect(localStorage.getItem(RAIL_COLLAPSED_KEY)).toBe("0");
  });

  it("without storage starts expanded and still collapses for the visit", () => {
    const restore = breakStorage();
    try {
      render(<Harness />);
      expect(zone().dataset.rail).toBe("open");
      fireEvent.click(screen.getByLabelText("Collapse the menu to icons"));
      expect(zone().dataset.rail).toBe("min");
    } finally {
      restore();
    }
  });
});

describe("pill", () => {
  it("snaps at first, then slides up and down with a fresh animation each time", () => {
    const { rerender } = render(<Harness view="live" />);
    expect(pill().dataset.on).toBe("");
    expect(pill().style.getPropertyValue("--y")).toBe("0px");
    expect(pill().dataset.dir).toBeUndefined();

    rerender(<Harness view="alerts" />);
    expect(pill().style.getPropertyValue("--y")).toBe(`${2 * ROW_PITCH}px`);
    expect([pill().dataset.dir, pill().dataset.move]).toEqual(["down", "a"]);

    rerender(<Harness view="machine" />);
    expect(pill().style.getPropertyValue("--y")).toBe(`${ROW_PITCH}px`);
    expect([pill().dataset.dir, pill().dataset.move]).toEqual(["up", "b"]);

    rerender(<Harness view="account" />);
    const card = document.querySelector<HTMLElement>(".zuvo-rail-card")!;
    expect(pill().style.getPropertyValue("--y")).toBe(`${card.offsetTop}px`);
    expect(pill().dataset.snap).toBeUndefined();
  });

  it("snaps every time with reduced motion", () => {
    media.set(REDUCED_MOTION_QUERY, true);
    const { rerender } = render(<Harness view="live" />);
    rerender(<Harness view="settings" />);
    expect(pill().style.getPropertyValue("--y")).toBe(`${13 * ROW_PITCH}px`);
    expect(pill().dataset.dir).toBeUndefined();
  });

  it("a replaced rail zone gets its own controller", () => {
    const { rerender } = render(<Harness view="orders" zoneKey="a" />);
    const first = pill();
    rerender(<Harness view="orders" zoneKey="b" />);
    expect(pill()).not.toBe(first);
    expect(pill().dataset.on).toBe("");
    expect(pill().style.getPropertyValue("--y")).toBe(`${3 * ROW_PITCH}px`);
  });
});

describe("hover mark", () => {
  it("follows the pointer over rows other than the current one and leaves with it", () => {
    const { rerender } = render(<Harness view="live" />);
    const hover = document.querySelector<HTMLElement>(".zuvo-rail-hover")!;
    fireEvent.pointerOver(rowEl("orders"));
    expect(hover.dataset.on).toBe("");
    expect(hover.style.getPropertyValue("--hy")).toBe(`${3 * ROW_PITCH}px`);
    fireEvent.pointerOver(rowEl("live"));
    expect(hover.dataset.on).toBeUndefined();
    fireEvent.pointerOver(rowEl("workers"));
    expect(hover.dataset.on).toBe("");
    rerender(<Harness view="workers" />);
    expect(hover.dataset.on).toBeUndefined();
    fireEvent.pointerOver(rowEl("reports"));
    fireEvent.pointerLeave(document.querySelector(".zuvo-rail-nav")!);
    expect(hover.dataset.on).toBeUndefined();
  });
});

describe("scroll-edge marks", () => {
  it.each([
    [800, 0, "below"],
    [800, 2, "below"],
    [800, 250, "both"],
    [800, 498, "above"],
    [800, 500, "above"],
    [301, 0, undefined],
    [300, 0, undefined],
  ])("a list of %i px scrolled to %i is marked %s", (scrollHeight, scrollTop, more) => {
    render(<Harness />);
    const list = document.querySelector<HTMLElement>(".zuvo-rail-nav")!;
    Object.defineProperty(list, "scrollHeight", { configurable: true, value: scrollHeight });
    Object.defineProperty(list, "clientHeight", { configurable: true, value: 300 });
    list.scrollTop = scrollTop;
    fireEvent.scroll(list);
    expect(list.dataset.more).toBe(more);
  });
});

describe("tooltip", () => {
  const collapse = () => fireEvent.click(screen.getByLabelText("Collapse the menu to icons"));

  it("shows only while collapsed, after a short wait, with the unread count and the keys", () => {
    vi.useFakeTimers();
    render(<Harness alertCount={3} />);
    fireEvent.pointerOver(rowEl("alerts"));
    act(() => vi.advanceTimersByTime(TIP_SHOW_MS * 3));
    expect(tip().dataset.on).toBeUndefined();

    collapse();
    fireEvent.pointerOver(rowEl("alerts"));
    act(() => vi.advanceTimersByTime(TIP_SHOW_MS - 1));
    expect(tip().dataset.on).toBeUndefined();
    act(() => vi.advanceTimersByTime(1));
    expect(tip().dataset.on).toBe("");
    expect([...tip().children].map((c) => [c.className, c.textContent])).toEqual([
      ["zuvo-rail-tip-text", "Alerts"],
      ["zuvo-rail-tip-count", "3 unread"],
      ["zuvo-rail-tip-keys", "Ctrl+3"],
    ]);

    // Already showing: it moves at once.
    fireEvent.pointerOver(document.querySelector(".zuvo-rail-card")!);
    expect(tip().textContent).toBe("Your accountAsha Rao");

    fireEvent.pointerLeave(document.querySelector(".zuvo-rail")!);
    act(() => vi.advanceTimersByTime(TIP_HIDE_MS - 1));
    expect(tip().dataset.on).toBe("");
    act(() => vi.advanceTimersByTime(1));
    expect(tip().dataset.on).toBeUndefined();
  });

  it("follows keyboard focus and hides at once when the rail expands or scrolls", () => {
    vi.useFakeTimers();
    render(<Harness />);
    collapse();
    act(() => rowEl("reports").focus());
    act(() => vi.advanceTimersByTime(TIP_SHOW_MS));
    expect(tip().firstChild?.textContent).toBe("Reports");
    fireEvent.scroll(document.querySelector(".zuvo-rail-nav")!);
    expect(tip().dataset.on).toBeUndefined();

    act(() => rowEl("loop").focus());
    act(() => vi.advanceTimersByTime(TIP_SHOW_MS));
    expect(tip().firstChild?.textContent).toBe("The Loop");
    expect(tip().querySelector(".zuvo-rail-tip-keys")).toBeNull();
    fireEvent.click(screen.getByLabelText("Show the menu names"));
    expect(tip().dataset.on).toBeUndefined();
  });
});

describe("alert bounce", () => {
  function spyAnimate() {
    const animate = vi.fn();
    Object.defineProperty(HTMLElement.prototype, "animate", { configurable: true, value: animate });
    return animate;
  }
  afterEach(() => {
    delete (HTMLElement.prototype as Partial<HTMLElement>).animate;
  });
  const animated = (animate: ReturnType<typeof vi.fn>) =>
    animate.mock.contexts.map((el) => (el as HTMLElement).className);

  it("stays still for alerts that arrive as the workspace opens, then bounces on a rise", () => {
    vi.useFakeTimers();
    const animate = spyAnimate();
    const { rerender } = render(<Harness alertCount={0} />);
    rerender(<Harness alertCount={5} />);
    act(() => vi.advanceTimersByTime(BOUNCE_QUIET_MS));
    rerender(<Harness alertCount={4} />);
    expect(animate).not.toHaveBeenCalled();
    rerender(<Harness alertCount={6} />);
    expect(animated(animate)).toEqual(["zuvo-rail-badge", "ms zuvo-rail-icon"]);
    expect(animate.mock.calls[0][1]).toMatchObject({ duration: 560 });
  });

  it("bounces the dot when collapsed, and nothing with reduced motion", () => {
    vi.useFakeTimers();
    const animate = spyAnimate();
    const { rerender } = render(<Harness alertCount={1} />);
    fireEvent.click(screen.getByLabelText("Collapse the menu to icons"));
    act(() => vi.advanceTimersByTime(BOUNCE_QUIET_MS));
    rerender(<Harness alertCount={2} />);
    expect(animated(animate)).toEqual(["zuvo-rail-dot", "ms zuvo-rail-icon"]);
    expect(animate.mock.calls[0][0][1]).toEqual({ transform: "scale(1.7)" });

    animate.mockClear();
    media.set(REDUCED_MOTION_QUERY, true);
    rerender(<Harness alertCount={3} />);
    expect(animate).not.toHaveBeenCalled();
  });
});
