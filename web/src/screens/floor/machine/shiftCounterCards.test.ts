// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { HistoryPoint } from "../../../fleet/historyPoint";
import { currentShift } from "../../../production/shiftCalendar";
import { DEFAULT_SHIFTS, type FactoryShiftConfig } from "../../../production/shiftConfig";
import {
  buildShiftCounterCards,
  EARLIER_SHIFT_TAP_RETRY,
  LOADING_SHIFT_RECORDS,
  RUNNING_SHIFT_RETRYING,
  TOTAL_AFTER_RESTART,
  TOTAL_SINCE_INSTALLED,
  type ShiftCounterCardsInput,
} from "./shiftCounterCards";

const at = (hour: number, minute = 0) => Date.UTC(2025, 0, 10, hour, minute);
const row = (ts: number, total?: number): HistoryPoint => ({ ts, rpm: null, total });
const CONFIG: FactoryShiftConfig = {
  shifts: [...DEFAULT_SHIFTS],
  timezone: "UTC",
  timezoneRequired: false,
  noShiftPeriods: [],
};
const NOW = at(16);
const NO_TIMETABLE = { config: { ...CONFIG, shifts: [] }, current: undefined };

function input(over: Partial<ShiftCounterCardsInput> = {}): ShiftCounterCardsInput {
  return {
    config: CONFIG,
    current: currentShift(CONFIG, NOW),
    nowMs: NOW,
    // shift A 1,000 → 1,600; shift B from 1,600 to the live 1,900
    dayRows: [row(at(5, 59), 1000), row(at(13, 59), 1600)],
    dayState: "ready",
    retryDay: () => {},
    windowRows: [row(at(14, 30), 1700)],
    windowLoading: false,
    windowFailed: false,
    liveTotalCount: 1900,
    liveCounter: 40,
    liveCompletedRolls: 2,
    carried: false,
    silentAllShift: false,
    panelShiftCounts: undefined,
    ...over,
  };
}

const values = (over: Partial<ShiftCounterCardsInput>) =>
  buildShiftCounterCards(input(over)).cards.map((card) => `${card.key}:${card.value}`);

describe("the shift counter cards", () => {
  it.each([
    {
      name: "a day with two shifts counted",
      over: {},
      cards: ["0:600", "1:300", "2:—", "total:1,900"],
    },
    {
      name: "a panel without a lifetime counter shows no counts at all",
      over: { dayRows: [row(at(5, 59))], windowRows: [], liveTotalCount: 0 },
      cards: ["0:—", "1:—", "2:—", "total:—"],
    },
    {
      name: "a reading carried through another gateway counts no live total",
      over: { carried: true },
      cards: ["0:600", "1:100", "2:—", "total:—"],
    },
    {
      name: "the running shift of a machine silent all shift has no figure",
      over: { silentAllShift: true },
      cards: ["0:600", "1:—", "2:—", "total:1,900"],
    },
    {
      name: "no timetable: the panel's own counters, shift C left out at 0",
      over: { ...NO_TIMETABLE, panelShiftCounts: { shiftA: 5, shiftB: 7, shiftC: 0 } },
      cards: ["0:—", "1:—", "total:1,900"],
    },
    {
      name: "no timetable: a shift C that counted, a shift A the panel does not send",
      over: { ...NO_TIMETABLE, panelShiftCounts: { shiftB: 0, shiftC: 12 } },
      cards: ["1:—", "2:—", "total:1,900"],
    },
    {
      name: "no timetable and no panel counters: only the total",
      over: NO_TIMETABLE,
      cards: ["total:1,900"],
    },
    {
      name: "a timetable decides the cards whatever the panel counts",
      over: { panelShiftCounts: { shiftA: 5, shiftB: 7, shiftC: 0 } },
      cards: ["0:600", "1:300", "2:—", "total:1,900"],
    },
  ])("$name", ({ over, cards }) => {
    expect(values(over)).toEqual(cards);
  });

  it("names the running shift by its window and the others by the timetable", () => {
    const { cards } = buildShiftCounterCards(input());
    expect(cards.map((card) => [card.label, card.window])).toEqual([
      [DEFAULT_SHIFTS[0].label, "6:00 AM–2:00 PM"],
      [DEFAULT_SHIFTS[1].label, currentShift(CONFIG, NOW)?.window],
      [DEFAULT_SHIFTS[2].label, "10:00 PM–6:00 AM"],
      ["Total", TOTAL_SINCE_INSTALLED],
    ]);
  });

  it("a restart in the running shift turns the total into the counter now", () => {
    const counters = buildShiftCounterCards(input({ windowRows: [row(at(14, 30), 20)] }));
    expect(counters.restartedThisShift).toBe(true);
    expect(counters.cards.at(-1)?.window).toBe(TOTAL_AFTER_RESTART);
    expect(buildShiftCounterCards(input()).restartedThisShift).toBe(false);
  });

  it.each([
    {
      name: "earlier shift not asked for yet",
      over: { dayState: "idle", dayRows: [] },
      card: { key: "0", value: "—", loading: false, note: LOADING_SHIFT_RECORDS, retry: false },
    },
    {
      name: "earlier shift reading",
      over: { dayState: "loading", dayRows: [] },
      card: { key: "0", value: "—", loading: true, note: "", retry: false },
    },
    {
      name: "earlier shift failed: tap to try again",
      over: { dayState: "failed", dayRows: [] },
      card: { key: "0", value: "—", loading: false, note: EARLIER_SHIFT_TAP_RETRY, retry: true },
    },
    {
      name: "running shift still reading",
      over: {
        ...{ windowLoading: true, windowRows: [], dayRows: [], liveTotalCount: null },
        ...{ liveCounter: null, liveCompletedRolls: null },
      },
      card: { key: "1", value: "—", loading: true, note: "", retry: false },
    },
    {
      name: "running shift failing",
      over: { windowFailed: true },
      card: { key: "1", value: "300", loading: false, note: RUNNING_SHIFT_RETRYING, retry: false },
    },
  ] as const)("$name", ({ over, card }) => {
    const retryDay = vi.fn();
    const { cards } = buildShiftCounterCards(input({ ...over, retryDay }));
    const got = cards.find((c) => c.key === card.key);
    expect({ ...got, retry: got?.retry !== null }).toMatchObject(card);
    got?.retry?.();
    expect(retryDay).toHaveBeenCalledTimes(card.retry ? 1 : 0);
  });
});
