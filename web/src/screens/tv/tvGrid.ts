// How the wall's tiles fill the screen: the screen scale, the grid that keeps every tile readable
// from across the hall, the pages it takes, and the tier each tile size draws.

export interface Size {
  width: number;
  height: number;
}

export const clampNumber = (value: number, lo: number, hi: number) =>
  Math.min(hi, Math.max(lo, value));

/** The wall's scale against a 1920 x 1080 television. */
export function tvScreenScale(window: Size): number {
  return clampNumber(Math.min(window.width / 1920, window.height / 1080), 0.62, 2.6);
}

/** The tile holder's size before it has been measured. */
export function tvHolderGuess(window: Size, scale: number): Size {
  return { width: window.width - 40 * scale, height: window.height - 150 * scale };
}

export interface TvGridLayout {
  columns: number;
  rows: number;
  tileWidth: number;
  tileHeight: number;
  pages: number;
  perPage: number;
  capacity: number;
  gap: number;
  /** The tile unit, px. */
  unit: number;
}

interface Candidate {
  columns: number;
  rows: number;
  width: number;
  height: number;
  readable: boolean;
  empty: number;
}

const AREA_TIE_PX = 0.5;

function candidateFor(c: number, n: number, area: Size, gap: number, min: Size, max: Size) {
  const rows = Math.ceil(n / c);
  let width = (area.width - gap * (c - 1)) / c;
  let height = (area.height - gap * (rows - 1)) / rows;
  if (!(width > 0) || !(height > 0)) return null;
  const readable = width >= min.width && height >= min.height;
  width = Math.min(width, max.width);
  height = Math.min(height, max.height);
  if (width / height > 1.9) width = 1.9 * height;
  if (width / height < 1.3) height = width / 1.3;
  return { columns: c, rows, width, height, readable, empty: c * rows - n };
}

function better(a: Candidate, b: Candidate): boolean {
  if (a.readable !== b.readable) return a.readable;
  const areaA = a.width * a.height;
  const areaB = b.width * b.height;
  if (Math.abs(areaA - areaB) > AREA_TIE_PX) return areaA > areaB;
  if (a.empty !== b.empty) return a.empty < b.empty;
  return a.columns > b.columns;
}

export function tvGridLayout(count: number, area: Size, scale: number): TvGridLayout {
  const gap = Math.round(10 * scale);
  const min = { width: Math.max(84, 76 * scale), height: Math.max(66, 60 * scale) };
  const max = { width: area.width * 0.36, height: area.height * 0.56 };
  const fitted = (c: Candidate, pages: number, perPage: number, capacity: number) => {
    const tileWidth = Math.max(1, Math.floor(c.width));
    const tileHeight = Math.max(1, Math.floor(c.height));
    return {
      columns: c.columns,
      rows: c.rows,
      tileWidth,
      tileHeight,
      pages,
      perPage,
      capacity,
      gap,
      unit: Math.max(0.5, Math.min(tileWidth / 100, tileHeight / 56)),
    };
  };
  const columnsFit = Math.max(1, Math.floor((area.width + gap) / (min.width + gap)));
  const rowsFit = Math.max(1, Math.floor((area.height + gap) / (min.height + gap)));
  const capacity = columnsFit * rowsFit;
  if (count <= 0) {
    return {
      columns: 1,
      rows: 1,
      tileWidth: 0,
      tileHeight: 0,
      pages: 1,
      perPage: 0,
      capacity,
      gap,
      unit: 0.5,
    };
  }
  const pages = Math.max(1, Math.ceil(count / capacity));
  const perPage = Math.ceil(count / pages);
  let best: Candidate | null = null;
  for (let c = 1; c <= perPage; c += 1) {
    const next = candidateFor(c, perPage, area, gap, min, max);
    if (next && (!best || better(next, best))) best = next;
  }
  best ??= {
    columns: 1,
    rows: 1,
    width: Math.min(area.width, max.width),
    height: Math.min(area.height, max.height),
    readable: false,
    empty: 0,
  };
  return fitted(best, pages, perPage, capacity);
}

export type TvTileTier = "full" | "middle" | "min";

export function tvTileTier(width: number, height: number): TvTileTier {
  if (width >= 232 && height >= 140) return "full";
  if (width >= 122 && height >= 84) return "middle";
  return "min";
}

/** The tiles per page beyond which the wall is dense and running dots stop pulsing. */
export const TV_DENSE_TILES = 48;
