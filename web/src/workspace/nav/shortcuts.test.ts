import { describe, expect, it } from "vitest";
import {
  preventsDefault,
  shortcutAction,
  type KeyboardAction,
  type KeyPress,
  type ShortcutState,
} from "./shortcuts";
import { WINDOWS_DESKTOP } from "./testing";

const WINDOWS = WINDOWS_DESKTOP;
const MAC: ShortcutState = { ...WINDOWS, macLook: true };
const BROWSER: ShortcutState = { ...WINDOWS, desktop: false };
const BROWSER_MAC: ShortcutState = { ...BROWSER, macLook: true };

/** "Ctrl+Shift+k", "Meta+1", "F9", "Escape". */
function press(chord: string): KeyPress {
  const parts = chord.split("+");
  // A chord ending in "+" names the plus key itself.
  const key = chord.endsWith("++") ? "+" : parts[parts.length - 1];
  const mods = new Set(parts.slice(0, -1));
  return { key, ctrlKey: mods.has("Ctrl"), metaKey: mods.has("Meta"), shiftKey: mods.has("Shift") };
}

type Case = [string, ShortcutState, string, KeyboardAction | null];

const CASES: Case[] = [
  // Windows and Linux desktop: every key is the page's.
  ["Ctrl+K opens the palette", WINDOWS, "Ctrl+k", { act: "open-palette" }],
  [
    "Ctrl+Shift+K too (letter arrives upper-cased)",
    WINDOWS,
    "Ctrl+Shift+K",
    { act: "open-palette" },
  ],
  ["F11 is full screen", WINDOWS, "F11", { act: "full-screen" }],
  ["F9 is TV mode", WINDOWS, "F9", { act: "tv-mode" }],
  ["Ctrl+L locks", WINDOWS, "Ctrl+l", { act: "lock-now" }],
  ["Ctrl+Shift+L does not lock", WINDOWS, "Ctrl+Shift+L", null],
  ["Ctrl+= is bigger", WINDOWS, "Ctrl+=", { act: "ui-scale", to: "in" }],
  ["Ctrl++ is bigger", WINDOWS, "Ctrl+Shift++", { act: "ui-scale", to: "in" }],
  ["Ctrl+- is smaller", WINDOWS, "Ctrl+-", { act: "ui-scale", to: "out" }],
  ["Ctrl+0 resets the size", WINDOWS, "Ctrl+0", { act: "ui-scale", to: "reset" }],
  ["Ctrl+1 goes to Live", WINDOWS, "Ctrl+1", { act: "go-to-screen", index: 0 }],
  ["Ctrl+9 goes to Settings", WINDOWS, "Ctrl+9", { act: "go-to-screen", index: 8 }],
  ["a number past the screen list does nothing", { ...WINDOWS, screenCount: 4 }, "Ctrl+5", null],
  ["a bare number is typing", WINDOWS, "3", null],
  ["a bare K is typing", WINDOWS, "k", null],
  ["Meta counts as the modifier as well", WINDOWS, "Meta+2", { act: "go-to-screen", index: 1 }],

  // Mac look inside the shell: the menu bar's accelerators stay with the menu.
  ["Cmd+K belongs to the menu's search", MAC, "Meta+k", null],
  ["Cmd+1 belongs to the menu", MAC, "Meta+1", null],
  ["Cmd+0 belongs to the menu", MAC, "Meta+0", null],
  ["Cmd+= belongs to the menu", MAC, "Meta+=", null],
  ["Cmd+- belongs to the menu", MAC, "Meta+-", null],
  ["Cmd+, belongs to the menu", MAC, "Meta+,", null],
  ["Shift+Cmd+F belongs to the menu's TV item", MAC, "Meta+Shift+F", null],
  ["Shift+Cmd+L belongs to the menu's theme item", MAC, "Meta+Shift+L", null],
  ["Cmd+L locks through the page", MAC, "Meta+l", { act: "lock-now" }],
  ["Ctrl+K is still the page's on a Mac look", MAC, "Ctrl+k", { act: "open-palette" }],
  ["Shift+Cmd+K is not a menu chord", MAC, "Meta+Shift+K", { act: "open-palette" }],
  ["F9 stays with the page", MAC, "F9", { act: "tv-mode" }],

  // Browser: no native menu, and the browser keeps its own zoom, numbers, full screen and lock keys.
  ["browser Ctrl+K opens the palette", BROWSER, "Ctrl+k", { act: "open-palette" }],
  ["browser Cmd+K on a Mac look opens the palette", BROWSER_MAC, "Meta+k", { act: "open-palette" }],
  ["browser F9 is TV mode", BROWSER, "F9", { act: "tv-mode" }],
  ["browser F11 stays the browser's", BROWSER, "F11", null],
  ["browser Ctrl+L stays the browser's", BROWSER, "Ctrl+l", null],
  ["browser Ctrl+= stays the browser's", BROWSER_MAC, "Meta+=", null],
  ["browser Ctrl+0 stays the browser's", BROWSER, "Ctrl+0", null],
  ["browser Ctrl+1 stays the browser's", BROWSER, "Ctrl+1", null],

  // Escape closes the innermost thing the workspace owns.
  [
    "Escape with a dialog prompt does nothing here",
    { ...WINDOWS, dialogShown: true, modalOpen: true, paletteOpen: true },
    "Escape",
    null,
  ],
  [
    "Escape closes the modal first",
    { ...WINDOWS, modalOpen: true, paletteOpen: true },
    "Escape",
    { act: "close-modal" },
  ],
  [
    "Escape then the palette",
    { ...WINDOWS, paletteOpen: true },
    "Escape",
    { act: "close-palette" },
  ],
  ["Escape at last clears the selection", WINDOWS, "Escape", { act: "clear-selection" }],
  ["browser Escape too", BROWSER, "Escape", { act: "clear-selection" }],
];

describe("shortcutAction", () => {
  it.each(CASES)("%s", (_name, state, chord, expected) => {
    expect(shortcutAction(press(chord), state)).toEqual(expected);
  });

  it.each(["Ctrl+k", "F9", "F11", "Escape", "Ctrl+1", "Meta+l"])(
    "%s does nothing while locked",
    (chord) => {
      expect(shortcutAction(press(chord), { ...MAC, locked: true })).toBeNull();
      expect(shortcutAction(press(chord), { ...WINDOWS, locked: true })).toBeNull();
    },
  );
});

describe("preventsDefault", () => {
  it("keeps Escape for others and takes every other key", () => {
    const taken = CASES.map(([, , , action]) => action).filter(
      (a): a is KeyboardAction => a !== null,
    );
    for (const action of taken) {
      const escape = ["close-modal", "close-palette", "clear-selection"].includes(action.act);
      expect(preventsDefault(action), action.act).toBe(!escape);
    }
  });
});
