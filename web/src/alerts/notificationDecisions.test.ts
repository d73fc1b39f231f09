import { describe, expect, it } from "vitest";
import {
  FRESH_BURST,
  inQuietHours,
  limitBurst,
  localClockText,
  notifyDecision,
  passesQuietHours,
  type NotificationItem,
} from "./notificationDecisions";
import { popUpPrefs } from "./notifyFixtures";

const quietNight = (allowCritical: boolean) =>
  popUpPrefs((made) => {
    made.quiet = { on: true, from: "22:00", to: "06:00", allowCritical };
  });

const OPEN = { windowHidden: true, localHHMM: "12:00", canNotify: true };

describe("notifyDecision", () => {
  it.each([
    ["the service is missing", popUpPrefs(), { ...OPEN, canNotify: false }, "fault", "unavailable"],
    ["pop-ups are off", popUpPrefs((p) => (p.desktopOn = false)), OPEN, "fault", "master-off"],
    ["the kind is off", popUpPrefs(), OPEN, "speed-change", "kind-off"],
    [
      "the window is in sight",
      popUpPrefs((p) => (p.onlyWhenHidden = true)),
      { ...OPEN, windowHidden: false },
      "fault",
      "window-visible",
    ],
    [
      "quiet hours, not critical",
      quietNight(true),
      { ...OPEN, localHHMM: "23:30" },
      "roll",
      "quiet-hours",
    ],
    [
      "quiet hours, critical not let through",
      quietNight(false),
      { ...OPEN, localHHMM: "23:30" },
      "fault",
      "quiet-hours",
    ],
  ])("refuses when %s", (_name, given, context, kind, reason) => {
    expect(notifyDecision(kind, given, context)).toEqual({ show: false, reason });
  });

  it("takes the first failing test", () => {
    const off = popUpPrefs((p) => {
      p.desktopOn = false;
      p.onlyWhenHidden = true;
    });
    expect(
      notifyDecision("fault", off, { ...OPEN, canNotify: false, windowHidden: false }),
    ).toEqual({ show: false, reason: "unavailable" });
  });

  it("lets a critical kind through quiet hours at 23:30, and everything outside them", () => {
    expect(notifyDecision("fault", quietNight(true), { ...OPEN, localHHMM: "23:30" })).toEqual({
      show: true,
    });
    expect(notifyDecision("roll", quietNight(true), { ...OPEN, localHHMM: "06:00" })).toEqual({
      show: true,
    });
  });
});

describe("quiet hours", () => {
  it.each([
    ["22:00", "06:00", "23:30", true],
    ["22:00", "06:00", "05:59", true],
    ["22:00", "06:00", "06:00", false],
    ["22:00", "06:00", "21:59", false],
    ["09:00", "17:00", "09:00", true],
    ["09:00", "17:00", "17:00", false],
    ["09:00", "09:00", "09:00", false],
    ["9:00", "17:00", "10:00", false],
  ])("%s to %s at %s: %s", (from, to, at, inside) => {
    expect(inQuietHours(at, { on: true, from, to, allowCritical: false })).toBe(inside);
  });

  it("holds nothing while off or at an unreadable clock", () => {
    expect(
      inQuietHours("23:30", { on: false, from: "22:00", to: "06:00", allowCritical: false }),
    ).toBe(false);
    expect(
      inQuietHours("late", { on: true, from: "22:00", to: "06:00", allowCritical: false }),
    ).toBe(false);
  });

  it("passes only critical kinds while critical ones are let through", () => {
    expect(
      ["fault", "offline", "stopped-too-long", "roll", "online"].map((kind) =>
        passesQuietHours(kind, quietNight(true), "23:30"),
      ),
    ).toEqual([true, true, true, false, false]);
  });

  it("reads this computer's own clock", () => {
    expect(localClockText(new Date(2026, 1, 5, 7, 4).getTime())).toBe("07:04");
  });
});

describe("limitBurst", () => {
  const items = (count: number, from = 1): NotificationItem[] =>
    Array.from({ length: count }, (_, index) => ({
      kind: "fault",
      id: `a${from + index}`,
      title: `Alert ${from + index}`,
      body: "",
    }));

  it("shows three of five, then one summary; a sixth 20 s later waits for the next summary", () => {
    const first = limitBurst(items(5), FRESH_BURST, 0);
    expect(first.show.map((item) => item.id)).toEqual(["a1", "a2", "a3", "burst-0"]);
    expect(first.show[3]).toEqual({
      kind: "fault",
      id: "burst-0",
      title: "More alerts on the floor",
      body: "2 more alerts in the last minute — open Vizedov Arozov to see them all.",
    });
    const sixth = limitBurst(items(1, 6), first.next, 20_000);
    expect(sixth.show).toEqual([]);
    const early = limitBurst([], sixth.next, 59_999);
    expect(early.show).toEqual([]);
    const next = limitBurst(items(4, 7), early.next, 60_000);
    expect(next.show.map((item) => item.id)).toEqual(["a7", "a8", "a9", "burst-60000"]);
    expect(next.show[3].body).toBe(
      "2 more alerts in the last minute — open Vizedov Arozov to see them all.",
    );
  });

  it("says alert for one", () => {
    const { show } = limitBurst(items(4), FRESH_BURST, 0);
    expect(show[3].body).toBe(
      "1 more alert in the last minute — open Vizedov Arozov to see them all.",
    );
  });
});
