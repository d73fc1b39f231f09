import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeMedia, type FakeMedia } from "../../testing/fakeMedia";
import type { ScreenId } from "../screens";
import { PhoneTabBar, SHEET_CLOSE_WIDTH_PX, SHEET_MOTION_MS } from "./PhoneTabBar";
import { phoneTabLabel, sheetGroups } from "./phoneTabs";
import { buildRailModel } from "./railModel";

const WIDE = `(min-width: ${SHEET_CLOSE_WIDTH_PX}px)`;

function rail(view: ScreenId, openScreen = vi.fn(), openAbout = vi.fn(), alerts = 0) {
  return buildRailModel({
    view,
    openScreen,
    activeAlertCount: alerts,
    desktop: false,
    macLook: false,
    collapsed: false,
    toggleCollapsed: () => {},
    user: { displayName: "Ravi Kumar", email: "r@example.com", role: "owner", factoryName: "Mill" },
    version: "1.0.6",
    openAbout,
  });
}

function mount(view: ScreenId = "live", alerts = 0) {
  const openScreen = vi.fn();
  const openAbout = vi.fn();
  const model = rail(view, openScreen, openAbout, alerts);
  render(<PhoneTabBar {...model} view={view} />);
  return { openScreen, openAbout };
}

const more = () => screen.getByRole("button", { name: "More" });
const sheet = () => screen.queryByRole("dialog", { name: "All sections" });
const settle = () => act(() => void vi.advanceTimersByTime(SHEET_MOTION_MS));
const REDUCED = "(prefers-reduced-motion: reduce)";

let media: FakeMedia;
beforeEach(() => (media = installFakeMedia({ [WIDE]: false })));
afterEach(() => {
  cleanup();
  media.restore();
});

describe("the phone tabs", () => {
  it.each([
    [{ label: "Alerts", badge: "3" as const }, "Alerts, 3 unread"],
    [{ label: "Alerts", badge: false as const }, "Alerts"],
  ])("labels %j as %s", (item, label) => expect(phoneTabLabel(item)).toBe(label));

  it("shows the four tabs in order with the badge, and More as current off them", () => {
    mount("settings", 3);
    const bar = within(screen.getByTestId("phone-tabs"));
    expect(
      bar.getAllByRole("button").map((b) => b.getAttribute("aria-label") ?? b.textContent),
    ).toEqual(["Live", "Machines", "Alerts, 3 unread", "Reports", "appsMore"]);
    expect(more().getAttribute("aria-current")).toBe("page");
    cleanup();
    mount("alerts");
    expect(more().hasAttribute("aria-current")).toBe(false);
  });

  it("leaves the tabs out of the sheet's groups", () => {
    const groups = sheetGroups(rail("live"));
    expect(groups.map((g) => g.title)).toEqual(["Factory", "Insights", "ZUVO+"]);
    const keys = groups.flatMap((g) => g.items.map((i) => i.key));
    expect(keys).not.toContain("live");
    expect(keys).not.toContain("reports");
    expect(keys).toContain("settings");
  });
});

describe("the All sections sheet", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("stays for its leave motion, and leaves at once under reduced motion", () => {
    mount();
    fireEvent.click(more());
    fireEvent.keyDown(window, { key: "Escape" });
    expect(sheet()?.hasAttribute("data-leaving")).toBe(true);
    expect(more().getAttribute("aria-expanded")).toBe("false");
    act(() => void vi.advanceTimersByTime(SHEET_MOTION_MS - 1));
    expect(sheet()).not.toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(sheet()).toBeNull();

    act(() => media.set(REDUCED, true));
    fireEvent.click(more());
    fireEvent.keyDown(window, { key: "Escape" });
    act(() => void vi.advanceTimersByTime(0));
    expect(sheet()).toBeNull();
  });

  it("takes focus, cycles Tab among its buttons and gives focus back to More", () => {
    mount();
    more().focus();
    fireEvent.click(more());
    const buttons = within(sheet()!).getAllByRole("button");
    expect(document.activeElement).toBe(buttons[0]);
    buttons.at(-1)!.focus();
    fireEvent.keyDown(document, { key: "Tab" });
    expect(document.activeElement).toBe(buttons[0]);
    fireEvent.keyDown(document, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(buttons.at(-1));
    fireEvent.keyDown(window, { key: "Escape" });
    settle();
    expect(sheet()).toBeNull();
    expect(document.activeElement).toBe(more());
  });

  it("closes once the window is at least 901 px wide", () => {
    mount();
    fireEvent.click(more());
    expect(more().getAttribute("aria-expanded")).toBe("true");
    act(() => media.set(WIDE, true));
    settle();
    expect(sheet()).toBeNull();
  });

  it("closes before a choice opens its screen, and its version opens About", () => {
    const { openScreen, openAbout } = mount();
    fireEvent.click(more());
    fireEvent.click(within(sheet()!).getByRole("button", { name: /Settings/ }));
    settle();
    expect(sheet()).toBeNull();
    expect(openScreen).toHaveBeenCalledWith("settings");
    fireEvent.click(more());
    fireEvent.click(within(sheet()!).getByRole("button", { name: "ZCS 1.0.6" }));
    expect(openAbout).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a short slow pull", [0, 40, 80], [0, 400, 800], true],
    ["a pull past 90 px", [0, 60, 120], [0, 400, 800], false],
    ["a short flick", [0, 10, 40], [0, 10, 40], false],
  ])("after %s stays open: %s", (_name, ys, times, stays) => {
    mount();
    fireEvent.click(more());
    const grip = screen.getByTestId("phone-sheet-grip");
    const at = (type: string, i: number) =>
      grip.dispatchEvent(
        Object.assign(new MouseEvent(type, { bubbles: true, clientY: 500 + ys[i] }), {
          pointerId: 1,
        }),
      );
    act(() => void at("pointerdown", 0));
    for (let i = 1; i < ys.length; i += 1) {
      const event = Object.assign(
        new MouseEvent("pointermove", { bubbles: true, clientY: 500 + ys[i] }),
        {
          pointerId: 1,
        },
      );
      Object.defineProperty(event, "timeStamp", { value: times[i] });
      act(() => void grip.dispatchEvent(event));
    }
    act(() => void at("pointerup", ys.length - 1));
    settle();
    expect(sheet() !== null).toBe(stays);
  });
});

describe("the workspace scroll under the tab bar", () => {
  it("goes back to the top on a new screen, and when an order opens", () => {
    const scroll = document.createElement("div");
    scroll.className = "zuvo-workspace-scroll";
    scroll.scrollTo = vi.fn() as typeof scroll.scrollTo;
    document.body.append(scroll);
    try {
      const model = rail("live");
      const view = render(<PhoneTabBar {...model} view="live" />);
      view.rerender(<PhoneTabBar {...model} view="live" />);
      expect(scroll.scrollTo).toHaveBeenCalledTimes(1);
      view.rerender(<PhoneTabBar {...model} view="orders" orders={{ showNothing: true }} />);
      expect(scroll.scrollTo).toHaveBeenCalledTimes(2);
      view.rerender(<PhoneTabBar {...model} view="orders" orders={{ showNothing: false }} />);
      expect(scroll.scrollTo).toHaveBeenCalledTimes(3);
    } finally {
      scroll.remove();
    }
  });
});
