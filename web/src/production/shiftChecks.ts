// Gaps and overlaps of the timetable, counted over the 1,440 minutes of a day.
import type { FactoryShiftConfig, ShiftDefinition } from "./shiftConfig";
import {
  formatClockMinutes,
  MINUTES_PER_DAY,
  parseClockMinutes,
  windowLengthMinutes,
} from "./shiftClock";

export type MinuteRange = [number, number];

interface DayWindow {
  start: number;
  end: number;
}

function windowOf(start: string, end: string): DayWindow | undefined {
  const from = parseClockMinutes(start);
  const to = parseClockMinutes(end);
  return from === undefined || to === undefined ? undefined : { start: from, end: to };
}

function mark(cells: Uint8Array, window: DayWindow): void {
  const length = windowLengthMinutes(window.start, window.end);
  for (let i = 0; i < length; i += 1) {
    const cell = (window.start + i) % MINUTES_PER_DAY;
    if (cells[cell] < 255) cells[cell] += 1;
  }
}

/** Runs of cells that pass, with a run ending at midnight joined to one starting at 0. */
export function runsWhere(pass: (minute: number) => boolean): MinuteRange[] {
  const runs: MinuteRange[] = [];
  let start = -1;
  for (let minute = 0; minute <= MINUTES_PER_DAY; minute += 1) {
    const inside = minute < MINUTES_PER_DAY && pass(minute);
    if (inside && start < 0) start = minute;
    if (!inside && start >= 0) {
      runs.push([start, minute]);
      start = -1;
    }
  }
  if (runs.length > 1 && runs[0][0] === 0 && runs[runs.length - 1][1] === MINUTES_PER_DAY) {
    const last = runs.pop()!;
    runs[0] = [last[0], runs[0][1]];
  }
  return runs;
}

const shiftWindows = (shifts: readonly ShiftDefinition[]) =>
  shifts
    .map((shift) => windowOf(shift.start, shift.end))
    .filter((w): w is DayWindow => w !== undefined);

export function shiftGapRanges(config: FactoryShiftConfig): MinuteRange[] {
  const cells = new Uint8Array(MINUTES_PER_DAY);
  for (const window of shiftWindows(config.shifts)) mark(cells, window);
  for (const period of config.noShiftPeriods) {
    const window = windowOf(period.start_time, period.end_time);
    if (window) mark(cells, window);
  }
  return runsWhere((minute) => cells[minute] === 0);
}

export function shiftOverlapRanges(config: FactoryShiftConfig): MinuteRange[] {
  const cells = new Uint8Array(MINUTES_PER_DAY);
  for (const window of shiftWindows(config.shifts)) mark(cells, window);
  for (const period of config.noShiftPeriods) {
    const window = windowOf(period.start_time, period.end_time);
    if (window && window.start !== window.end) mark(cells, window);
  }
  return runsWhere((minute) => cells[minute] > 1);
}

const shiftLetter = (position: number) => (position < 3 ? "ABC"[position] : String(position + 1));

function listText(items: string[]): string {
  return items.length <= 1
    ? items.join("")
    : `${items.slice(0, -1).join(", ")} and ${items[items.length - 1]}`;
}

export function shiftOverlapWarning(
  shifts: readonly ShiftDefinition[],
  position: number,
): { title: string; body: string } | undefined {
  const own = shifts[position] && windowOf(shifts[position].start, shifts[position].end);
  if (!own) return undefined;
  const ownCells = new Uint8Array(MINUTES_PER_DAY);
  mark(ownCells, own);
  const sentences: string[] = [];
  shifts.forEach((shift, other) => {
    if (other === position) return;
    const window = windowOf(shift.start, shift.end);
    if (!window) return;
    const otherCells = new Uint8Array(MINUTES_PER_DAY);
    mark(otherCells, window);
    const stretches = runsWhere((minute) => ownCells[minute] > 0 && otherCells[minute] > 0);
    if (stretches.length === 0) return;
    const texts = stretches.map(
      ([start, end]) => `${formatClockMinutes(start)} to ${formatClockMinutes(end)}`,
    );
    const [low, high] = other < position ? [other, position] : [position, other];
    sentences.push(
      `${listText(texts)} ${stretches.length === 1 ? "is" : "are"} in both Shift ${shiftLetter(low)}'s and Shift ${shiftLetter(high)}'s times.`,
    );
  });
  if (sentences.length === 0) return undefined;
  return {
    title: "Shift times overlap",
    body: `${sentences.join(" ")} Each of those hours is counted in both shifts' figures and reports. Fix the times in Settings, then Shifts.`,
  };
}
