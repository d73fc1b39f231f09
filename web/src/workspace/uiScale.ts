import { readStoredText, writeStoredText } from "../runtime/storage";

export const UI_SCALE_KEY = "zuvo.app.uiScale.v1";
export const UI_SCALE_MIN = 0.7;
export const UI_SCALE_MAX = 1.5;
export const UI_SCALE_STEP = 0.1;

export function normalizeUiScale(value: number): number {
  if (!Number.isFinite(value)) return 1;
  const stepped = Math.round(Math.round(value / UI_SCALE_STEP) * UI_SCALE_STEP * 100) / 100;
  return Math.min(UI_SCALE_MAX, Math.max(UI_SCALE_MIN, stepped));
}

export function readUiScale(): number {
  const text = readStoredText(UI_SCALE_KEY);
  if (text === null || text.trim() === "") return 1;
  return normalizeUiScale(Number(text));
}

/** Zooms the whole document; boot calls this with the stored scale before the first paint. */
export function applyUiScale(value: number, el: HTMLElement = document.documentElement): number {
  const scale = normalizeUiScale(value);
  try {
    el.style.zoom = scale === 1 ? "" : String(scale);
    el.style.setProperty("--ui-scale", String(scale));
  } catch {
    // a document that refuses the style keeps its size
  }
  writeStoredText(UI_SCALE_KEY, String(scale));
  return scale;
}

/** The stored scale moved by whole steps (negative for smaller). */
export function stepUiScale(steps: number): number {
  return applyUiScale(readUiScale() + steps * UI_SCALE_STEP);
}

export function uiScaleLabel(value: number): string {
  return `${Math.round(value * 100)}%`;
}
