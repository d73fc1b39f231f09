import { describe, expect, it } from "vitest";
import { SKIN_IDS, SKINS } from "./skins";
import { basePaletteVars, COLOUR_TOKENS, skinThemeVars, TOKEN_NAMES } from "./tokens";

const THEMES = ["light", "dark"] as const;
const COMBOS = SKIN_IDS.flatMap((skin) => THEMES.map((theme) => [skin, theme] as const));

describe("skin tokens", () => {
  it("names 42 distinct tokens, the colour group first", () => {
    expect(TOKEN_NAMES).toHaveLength(42);
    expect(new Set(TOKEN_NAMES).size).toBe(42);
    expect(TOKEN_NAMES.slice(0, 21)).toEqual([...COLOUR_TOKENS]);
  });

  it.each(COMBOS)("%s %s defines every token with a value, in writing order", (skin, theme) => {
    const set = skinThemeVars(skin, theme);
    expect(Object.keys(set)).toEqual([...TOKEN_NAMES]);
    for (const name of TOKEN_NAMES) expect(set[name], name).toMatch(/\S/);
  });

  it.each(COMBOS)("%s %s keeps the focus ring on the accent colour", (skin, theme) => {
    const set = skinThemeVars(skin, theme);
    expect([set["--cy"], "var(--cy)"]).toContain(set["--ring"]);
  });

  it("gives light and dark different colours in every skin", () => {
    for (const skin of SKIN_IDS) {
      expect(skinThemeVars(skin, "light")["--bg"]).not.toBe(skinThemeVars(skin, "dark")["--bg"]);
    }
  });

  it.each([
    ["minimalism", "dark", "--cy", "#4bd1ee"],
    ["plain", "light", "--surface-2", "#f7f8f9"],
    [
      "neumorphism",
      "dark",
      "--sh-in",
      "inset 6px 6px 14px rgba(0,0,0,.55), inset -5px -5px 12px rgba(255,255,255,.035)",
    ],
    ["neumorphism", "light", "--r-md", "11px"],
    ["glassmorphism", "light", "--blur", "20px"],
    ["glassmorphism", "dark", "--icon-axes", "'FILL' 0,'wght' 300,'GRAD' 0,'opsz' 24"],
    ["liquidglass", "dark", "--ms-slow", "620ms"],
    ["liquidglass", "light", "--r-xl", "30px"],
    ["skeuomorphism", "light", "--font-display", "'Fraunces',Georgia,serif"],
    ["skeuomorphism", "dark", "--logo", "#f0f2f5"],
    ["minimalism", "light", "--icon-font", "'Material Symbols Outlined'"],
    ["skeuomorphism", "light", "--icon-axes", "'FILL' 1,'wght' 500,'GRAD' 0,'opsz' 24"],
  ] as const)("%s %s %s is %s", (skin, theme, token, value) => {
    expect(skinThemeVars(skin, theme)[token]).toBe(value);
  });

  it("brushes the Machined texture more heavily in the dark", () => {
    expect(skinThemeVars("skeuomorphism", "light")["--texture"]).toContain(
      "rgba(255,255,255,.5) 0 1px",
    );
    expect(skinThemeVars("skeuomorphism", "dark")["--texture"]).toContain(
      "rgba(255,255,255,.055) 0 1px",
    );
    expect(skinThemeVars("skeuomorphism", "dark")["--texture"]).toContain("rgba(0,0,0,.16) 0 1px");
    expect(skinThemeVars("plain", "dark")["--texture"]).toBe("none");
  });

  it("answers the default skin's set for an unknown skin", () => {
    expect(skinThemeVars("retro", "dark")).toEqual(skinThemeVars("minimalism", "dark"));
  });

  it("takes the base palette from the Soft skin", () => {
    const soft = skinThemeVars("neumorphism", "light");
    const base = basePaletteVars("light");
    expect(Object.keys(base)).toEqual([...COLOUR_TOKENS]);
    for (const name of COLOUR_TOKENS) expect(base[name]).toBe(soft[name]);
  });

  it("lists six skins with labels and blurbs in chooser order", () => {
    expect(SKINS.map((s) => s.label)).toEqual([
      "Control Room",
      "Plain",
      "Soft",
      "Glass",
      "Liquid",
      "Machined",
    ]);
    expect(SKINS.map((s) => s.id)).toEqual([...SKIN_IDS]);
  });
});
