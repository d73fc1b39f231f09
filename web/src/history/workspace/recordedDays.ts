// The worker history's recorded days: one cell per calendar day, laid out a week to a row.

/** One calendar day of a worker's history, worded by the screen that builds it. */
export interface CalendarDay {
  dayKey: string;
  dayOfMonth: number;
  /** "7.5h", or "—" without hours. */
  hours: string;
  bg: string;
  ink: string;
  tip: string;
  /** Opens the day; null for a day without hours. */
  open: (() => void) | null;
}

export const WEEK_DAYS = 7;

/** A day placed in the grid: its column and its row from the top, the oldest day first. */
export interface DayPoint {
  column: number;
  row: number;
  day: CalendarDay;
}

export interface DayGrid {
  points: DayPoint[];
  rows: number;
}

export function recordedDayGrid(days: readonly CalendarDay[]): DayGrid {
  return {
    points: days.map((day, i) => ({
      column: i % WEEK_DAYS,
      row: Math.floor(i / WEEK_DAYS),
      day,
    })),
    rows: Math.ceil(days.length / WEEK_DAYS),
  };
}

const CELL_GAP = 4;

export interface CellBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The rectangle of the cell centred on a point, so that the cells share the plot with a gap. */
export function dayCellBox(
  plot: { width: number; height: number },
  rows: number,
  cx: number,
  cy: number,
): CellBox {
  const width = Math.max(0, plot.width / WEEK_DAYS - CELL_GAP);
  const height = Math.max(0, plot.height / Math.max(1, rows) - CELL_GAP);
  return { x: cx - width / 2, y: cy - height / 2, width, height };
}
