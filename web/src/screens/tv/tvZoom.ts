// The zoomed panel's size, its growth from the pressed tile, and stepping through the tiles.
import type { Size } from "./tvGrid";

export const TV_ZOOM_CLOSE_MS = 60_000;
export const TV_ZOOM_OPEN_MS = 480;
export const TV_ZOOM_OPEN_EASING = "cubic-bezier(0.2, 0.9, 0.2, 1)";
export const TV_ZOOM_SHRINK_MS = 200;
export const TV_ZOOM_REMOVE_MS = 230;

/** Wide for the chart, within the window. */
export function tvZoomSize(window: Size): Size {
  const width = Math.round(Math.min(0.9 * window.width, 0.86 * window.height * 1.9));
  return { width, height: Math.round(Math.min(0.86 * window.height, width / 1.6)) };
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The transform that puts a centred panel of `size` over the tile's box. */
export function growFrom(tile: Box, size: Size, window: Size): string {
  const left = (window.width - size.width) / 2;
  const top = (window.height - size.height) / 2;
  const sx = tile.width / size.width;
  const sy = tile.height / size.height;
  return `translate(${(tile.left - left).toFixed(1)}px, ${(tile.top - top).toFixed(1)}px) scale(${sx.toFixed(4)}, ${sy.toFixed(4)})`;
}

/** The key one step away among the tiles, wrapping; the same key with fewer than two tiles. */
export function stepKey(keys: readonly string[], key: string, step: 1 | -1): string {
  const at = keys.indexOf(key);
  if (keys.length < 2 || at < 0) return key;
  return keys[(at + step + keys.length) % keys.length];
}
