import { DEFAULT_SKIN, isSkinId, type ResolvedTheme, type SkinId } from "./skins";
import { basePaletteVars, skinThemeVars } from "./tokens";
import { readStoredText, writeStoredText } from "../runtime/storage";

export type ThemeMode = "auto" | "light" | "dark";

export const THEME_MODE_KEY = "zuvo-app-theme-mode";
export const LEGACY_THEME_KEY = "zuvo-app-theme";
export const SKIN_KEY = "zuvo.app.skin.v2";
export const LEGACY_SKIN_KEY = "zuvo.app.skin.v1";

const LIGHT_QUERY = "(prefers-color-scheme: light)";

export function readThemeMode(): ThemeMode {
  const mode = readStoredText(THEME_MODE_KEY);
  if (mode === "auto" || mode === "light" || mode === "dark") return mode;
  const legacy = readStoredText(LEGACY_THEME_KEY);
  if (legacy === "light" || legacy === "dark") return legacy;
  return "auto";
}

export function writeThemeMode(mode: ThemeMode): void {
  writeStoredText(THEME_MODE_KEY, mode);
  if (mode !== "auto") writeStoredText(LEGACY_THEME_KEY, mode);
}

export function lightQuery(): MediaQueryList | null {
  try {
    return typeof globalThis.matchMedia === "function" ? globalThis.matchMedia(LIGHT_QUERY) : null;
  } catch {
    return null;
  }
}

export function systemTheme(): ResolvedTheme {
  return lightQuery()?.matches ? "light" : "dark";
}

export function resolveTheme(mode: ThemeMode, system: ResolvedTheme): ResolvedTheme {
  return mode === "auto" ? system : mode;
}

/** Older skin choices are deliberately not carried over: the v1 looks were retired. */
export function readSkin(): SkinId {
  const current = readStoredText(SKIN_KEY);
  if (isSkinId(current)) return current;
  if (isSkinId(readStoredText(LEGACY_SKIN_KEY))) writeStoredText(SKIN_KEY, DEFAULT_SKIN);
  return DEFAULT_SKIN;
}

export function writeSkin(skin: SkinId): void {
  writeStoredText(SKIN_KEY, skin);
}

function writeVars(el: HTMLElement, vars: Record<string, string>): void {
  for (const [name, value] of Object.entries(vars)) el.style.setProperty(name, value);
}

export function writeBasePalette(
  theme: ResolvedTheme,
  el: HTMLElement = document.documentElement,
): void {
  writeVars(el, basePaletteVars(theme));
}

export function writeSkinLook(
  skin: SkinId,
  theme: ResolvedTheme,
  el: HTMLElement = document.documentElement,
): void {
  writeVars(el, skinThemeVars(skin, theme));
  el.setAttribute("data-skin", skin);
  el.setAttribute("data-theme", theme);
}

/** Boot calls this before the first render so the first frame already wears the chosen look. */
export function applyStoredLook(el: HTMLElement = document.documentElement): void {
  writeSkinLook(readSkin(), resolveTheme(readThemeMode(), systemTheme()), el);
}
