import { cleanup, act, render, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  applyStoredLook,
  readSkin,
  readThemeMode,
  SKIN_KEY,
  LEGACY_SKIN_KEY,
  THEME_MODE_KEY,
  LEGACY_THEME_KEY,
} from "./look";
import { useSkin, useThemeMode } from "./useLook";
import { skinThemeVars } from "./tokens";
import { breakStorage, installFakeMedia, type FakeMedia } from "../testing/fakeMedia";

const LIGHT = "(prefers-color-scheme: light)";
let media: FakeMedia;

beforeEach(() => {
  localStorage.clear();
  media = installFakeMedia({ [LIGHT]: false });
  document.documentElement.removeAttribute("style");
});
afterEach(() => {
  cleanup();
  media.restore();
});

describe("reading the theme mode", () => {
  it.each([
    [{ [THEME_MODE_KEY]: "light" }, "light"],
    [{ [THEME_MODE_KEY]: "auto", [LEGACY_THEME_KEY]: "dark" }, "auto"],
    [{ [THEME_MODE_KEY]: "sepia", [LEGACY_THEME_KEY]: "dark" }, "dark"],
    [{ [LEGACY_THEME_KEY]: "light" }, "light"],
    [{ [LEGACY_THEME_KEY]: "auto" }, "auto"],
    [{}, "auto"],
  ])("%j reads as %s", (stored, mode) => {
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
    expect(readThemeMode()).toBe(mode);
  });
});

describe("reading the skin", () => {
  it.each([
    [{ [SKIN_KEY]: "liquidglass" }, "liquidglass", "liquidglass"],
    [{ [SKIN_KEY]: "retro" }, "minimalism", "retro"],
    [{ [LEGACY_SKIN_KEY]: "glassmorphism" }, "minimalism", "minimalism"],
    [{ [LEGACY_SKIN_KEY]: "bubble" }, "minimalism", null],
    [{}, "minimalism", null],
  ])("%j reads as %s and leaves the v2 key %s", (stored, skin, v2After) => {
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
    expect(readSkin()).toBe(skin);
    expect(localStorage.getItem(SKIN_KEY)).toBe(v2After);
  });

  it("falls back to the defaults when storage refuses", () => {
    const repair = breakStorage();
    try {
      expect(readSkin()).toBe("minimalism");
      expect(readThemeMode()).toBe("auto");
      applyStoredLook();
    } finally {
      repair();
    }
    expect(document.documentElement.getAttribute("data-skin")).toBe("minimalism");
  });
});

describe("applyStoredLook", () => {
  it("writes the stored skin's full set for the resolved theme and marks the document", () => {
    localStorage.setItem(SKIN_KEY, "skeuomorphism");
    media.set(LIGHT, true);
    applyStoredLook();
    const el = document.documentElement;
    expect(el.dataset.skin).toBe("skeuomorphism");
    expect(el.dataset.theme).toBe("light");
    const want = skinThemeVars("skeuomorphism", "light");
    for (const [name, value] of Object.entries(want))
      expect(el.style.getPropertyValue(name)).toBe(value);
  });
});

describe("theme and skin hooks", () => {
  it("follows the system while on auto, and a toggle then fixes the opposite mode", () => {
    const { result } = renderHook(() => useThemeMode());
    expect(result.current).toMatchObject({ mode: "auto", theme: "dark" });
    act(() => media.set(LIGHT, true));
    expect(result.current.theme).toBe("light");
    act(() => result.current.toggleTheme());
    expect(result.current).toMatchObject({ mode: "dark", theme: "dark" });
    expect(localStorage.getItem(THEME_MODE_KEY)).toBe("dark");
    expect(localStorage.getItem(LEGACY_THEME_KEY)).toBe("dark");
    act(() => result.current.setMode("auto"));
    expect(result.current.theme).toBe("light");
    expect(localStorage.getItem(LEGACY_THEME_KEY)).toBe("dark");
  });

  it("ends with the current skin's full set on the document after a theme change", () => {
    function Root() {
      const { theme, toggleTheme } = useThemeMode();
      const { skin, setSkin } = useSkin(theme);
      return (
        <>
          <button onClick={toggleTheme}>toggle</button>
          <button onClick={() => setSkin("glassmorphism")}>glass</button>
          <span>{skin}</span>
        </>
      );
    }
    const view = render(<Root />);
    act(() => view.getByText("glass").click());
    act(() => view.getByText("toggle").click());
    const el = document.documentElement;
    expect(el.dataset).toMatchObject({ skin: "glassmorphism", theme: "light" });
    expect(el.style.getPropertyValue("--surface")).toBe(
      skinThemeVars("glassmorphism", "light")["--surface"],
    );
    expect(el.style.getPropertyValue("--bg")).toBe(skinThemeVars("glassmorphism", "light")["--bg"]);
    expect(localStorage.getItem(SKIN_KEY)).toBe("glassmorphism");
  });
});
