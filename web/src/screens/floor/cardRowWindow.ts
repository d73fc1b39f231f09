// Which rows of the card grid are drawn: those in or near the visible band, plus the rows of
// cards that must stay in the page (the one being dragged, the one holding the focus). Rows
// left out are stood in for by one block of their height, so the scroll range stays true and
// a card keeps its place on the page whether or not it is drawn.

/** Rows drawn beyond each edge of the visible band. */
export const OVERSCAN_ROWS = 2;
/** Cards drawn before the grid could be measured. */
export const FIRST_DRAW_CARDS = 24;

export interface CardRowLayout {
  cols: number;
  rowHeight: number;
  /** The gap between two rows. */
  gap: number;
}

/** The visible band, in pixels from the grid's top edge (negative above it). */
export interface CardBand {
  top: number;
  bottom: number;
}

/** Cards `start` up to, not including, `end`; or a stand-in block of `px` for rows not drawn. */
export type CardRowPart =
  { kind: "cards"; start: number; end: number } | { kind: "skip"; px: number };

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** Every card, drawn as one part. */
export function allCards(count: number): CardRowPart[] {
  return count > 0 ? [{ kind: "cards", start: 0, end: count }] : [];
}

/** The parts of the grid, top to bottom; the grid's own gap separates each from the next. */
export function cardRowParts(
  count: number,
  layout: CardRowLayout,
  band: CardBand,
  keep: readonly number[] = [],
  overscan: number = OVERSCAN_ROWS,
): CardRowPart[] {
  const cols = Math.max(1, Math.floor(layout.cols));
  const pitch = layout.rowHeight + layout.gap;
  if (count <= 0 || !(pitch > 0)) return allCards(count);
  const rows = Math.ceil(count / cols);
  const first = clamp(Math.floor(band.top / pitch) - overscan, 0, rows - 1);
  const ranges: Array<[number, number]> = [
    [first, clamp(Math.floor(band.bottom / pitch) + overscan, first, rows - 1)],
  ];
  for (const index of keep) {
    if (index >= 0 && index < count)
      ranges.push([Math.floor(index / cols), Math.floor(index / cols)]);
  }
  ranges.sort((a, b) => a[0] - b[0]);
  const merged: Array<[number, number]> = [];
  for (const [from, to] of ranges) {
    const last = merged.at(-1);
    if (last && from <= last[1] + 1) last[1] = Math.max(last[1], to);
    else merged.push([from, to]);
  }
  const parts: CardRowPart[] = [];
  const skip = (skipped: number) => {
    if (skipped > 0) parts.push({ kind: "skip", px: skipped * pitch - layout.gap });
  };
  let next = 0;
  for (const [from, to] of merged) {
    skip(from - next);
    parts.push({ kind: "cards", start: from * cols, end: Math.min(count, (to + 1) * cols) });
    next = to + 1;
  }
  skip(rows - next);
  return parts;
}

const MIN_COLUMN_PX = 348;
const COLUMN_GAP_PX = 12;

/** The column count the grid's rule gives a width: as many 348 px columns, 12 px apart, as fit. */
export function colsForWidth(width: number): number {
  return Math.max(1, Math.floor((width + COLUMN_GAP_PX) / (MIN_COLUMN_PX + COLUMN_GAP_PX)));
}

/**
 * The grid's real column count: a laid-out grid resolves its columns to one length per track;
 * without layout the rule stays unresolved and the width decides.
 */
export function gridColumnCount(template: string, width: number): number {
  const tracks = template.trim().split(/\s+/);
  return tracks.every((track) => /^\d+(\.\d+)?px$/.test(track))
    ? tracks.length
    : colsForWidth(width);
}
