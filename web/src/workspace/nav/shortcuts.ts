export type UiScaleStep = "in" | "out" | "reset";

export type KeyboardAction =
  | { act: "open-palette" }
  | { act: "full-screen" }
  | { act: "tv-mode" }
  | { act: "lock-now" }
  | { act: "ui-scale"; to: UiScaleStep }
  | { act: "go-to-screen"; index: number }
  | { act: "close-modal" }
  | { act: "close-palette" }
  | { act: "clear-selection" };

/** The parts of a key event the shortcuts read. */
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

export interface ShortcutState {
  locked: boolean;
  /** A prompt of the dialog host is up; it handles Escape itself. */
  dialogShown: boolean;
  modalOpen: boolean;
  paletteOpen: boolean;
  macLook: boolean;
  /** Inside the desktop shell; a browser keeps its own meaning for several keys. */
  desktop: boolean;
  /** How many screens the number keys reach. */
  screenCount: number;
}

// The chords the macOS menu bar carries as accelerators; the menu relays them back as commands.
const MAC_MENU_KEYS = new Set([
  "k",
  "q",
  ",",
  "=",
  "+",
  "-",
  "0",
  "1",
  "2",
  "3",
  "4",
  "5",
  "6",
  "7",
  "8",
  "9",
]);
const MAC_MENU_SHIFT_KEYS = new Set(["f", "l", "=", "+"]);

const DESKTOP_ONLY = new Set<KeyboardAction["act"]>([
  "full-screen",
  "lock-now",
  "ui-scale",
  "go-to-screen",
]);
const ESCAPE_ACTS = new Set<KeyboardAction["act"]>([
  "close-modal",
  "close-palette",
  "clear-selection",
]);

function leftToNativeMenu(press: KeyPress, key: string, state: ShortcutState): boolean {
  // Without a native menu (any browser, even one asking for the Mac look) the page keeps these keys.
  if (!state.desktop || !state.macLook || !press.metaKey) return false;
  return press.shiftKey ? MAC_MENU_SHIFT_KEYS.has(key) : MAC_MENU_KEYS.has(key);
}

function readKey(press: KeyPress, key: string, state: ShortcutState): KeyboardAction | null {
  const mod = press.ctrlKey || press.metaKey;
  if (mod && key === "k") return { act: "open-palette" };
  if (key === "f11") return { act: "full-screen" };
  if (key === "f9") return { act: "tv-mode" };
  if (mod && key === "l" && !press.shiftKey) return { act: "lock-now" };
  if (mod && (key === "=" || key === "+")) return { act: "ui-scale", to: "in" };
  if (mod && key === "-") return { act: "ui-scale", to: "out" };
  if (mod && key === "0") return { act: "ui-scale", to: "reset" };
  if (mod && /^[1-9]$/.test(key)) {
    const index = Number(key) - 1;
    return index < state.screenCount ? { act: "go-to-screen", index } : null;
  }
  if (key === "escape") {
    if (state.dialogShown) return null;
    if (state.modalOpen) return { act: "close-modal" };
    if (state.paletteOpen) return { act: "close-palette" };
    return { act: "clear-selection" };
  }
  return null;
}

/** What one key press asks of the workspace, or null when the key is not the workspace's. */
export function shortcutAction(press: KeyPress, state: ShortcutState): KeyboardAction | null {
  if (state.locked) return null;
  const key = press.key.toLowerCase();
  if (leftToNativeMenu(press, key, state)) return null;
  const action = readKey(press, key, state);
  if (action && !state.desktop && DESKTOP_ONLY.has(action.act)) return null;
  return action;
}

/** Escape still reaches whatever else listens; every other shortcut keeps the key for itself. */
export function preventsDefault(action: KeyboardAction): boolean {
  return !ESCAPE_ACTS.has(action.act);
}
