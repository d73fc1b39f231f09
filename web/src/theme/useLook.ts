import { useCallback, useEffect, useLayoutEffect, useState } from "react";
import type { ResolvedTheme, SkinId } from "./skins";
import {
  lightQuery,
  readSkin,
  readThemeMode,
  resolveTheme,
  systemTheme,
  writeBasePalette,
  writeSkin,
  writeSkinLook,
  writeThemeMode,
  type ThemeMode,
} from "./look";

export interface ThemeModeState {
  theme: ResolvedTheme;
  mode: ThemeMode;
  setMode: (mode: ThemeMode) => void;
  toggleTheme: () => void;
}

function useSystemTheme(): ResolvedTheme {
  const [system, setSystem] = useState<ResolvedTheme>(systemTheme);
  useEffect(() => {
    const query = lightQuery();
    if (!query) return;
    const follow = () => setSystem(query.matches ? "light" : "dark");
    follow();
    query.addEventListener?.("change", follow);
    return () => query.removeEventListener?.("change", follow);
  }, []);
  return system;
}

export function useThemeMode(): ThemeModeState {
  const [mode, setModeState] = useState<ThemeMode>(readThemeMode);
  const system = useSystemTheme();
  const theme = resolveTheme(mode, system);

  useLayoutEffect(() => {
    writeBasePalette(theme);
  }, [theme]);

  const setMode = useCallback((next: ThemeMode) => {
    writeThemeMode(next);
    setModeState(next);
  }, []);
  const toggleTheme = useCallback(
    () => setMode(theme === "dark" ? "light" : "dark"),
    [setMode, theme],
  );
  return { theme, mode, setMode, toggleTheme };
}

export interface SkinState {
  skin: SkinId;
  setSkin: (skin: SkinId) => void;
}

/** Must be called after `useThemeMode` in the same component so the full set lands last. */
export function useSkin(theme: ResolvedTheme): SkinState {
  const [skin, setSkinState] = useState<SkinId>(readSkin);
  useLayoutEffect(() => {
    writeSkinLook(skin, theme);
  }, [skin, theme]);
  const setSkin = useCallback((next: SkinId) => {
    writeSkin(next);
    setSkinState(next);
  }, []);
  return { skin, setSkin };
}
