import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readUiScale, UI_SCALE_KEY } from "../uiScale";
import { runNavAction } from "./navActions";
import { recordingCommands } from "./testing";
import type { UiScaleStep } from "./shortcuts";

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute("style");
});
afterEach(() => localStorage.clear());

describe("runNavAction", () => {
  it("going to a screen closes the modal and the palette first", () => {
    const { commands, log } = recordingCommands();
    runNavAction({ act: "go-to-screen", index: 8 }, commands, false);
    expect(log).toEqual([["closeModal"], ["closePalette"], ["openScreen", "settings"]]);
  });

  it("ignores a screen number past the list", () => {
    const { commands, log } = recordingCommands();
    runNavAction({ act: "go-to-screen", index: 9 }, commands, false);
    expect(log).toEqual([]);
  });

  it("tells the palette apart: the key toggles, the menu opens", () => {
    const { commands, log } = recordingCommands();
    runNavAction({ act: "open-palette" }, commands, false);
    runNavAction({ act: "open-search" }, commands, false);
    expect(log).toEqual([["togglePalette"], ["openPalette"]]);
  });

  it("update commands without an updater do nothing", () => {
    const { commands, log } = recordingCommands();
    expect(() => runNavAction({ act: "update" }, commands, false)).not.toThrow();
    expect(() => runNavAction({ act: "check-updates" }, commands, false)).not.toThrow();
    expect(log).toEqual([]);
    const onUpdate = vi.fn();
    const onCheckUpdates = vi.fn();
    runNavAction({ act: "update" }, { ...commands, onUpdate, onCheckUpdates }, false);
    runNavAction({ act: "check-updates" }, { ...commands, onUpdate, onCheckUpdates }, false);
    expect([onUpdate.mock.calls.length, onCheckUpdates.mock.calls.length]).toEqual([1, 1]);
  });
});

describe("display-size steps", () => {
  it.each<[string, string | null, UiScaleStep, boolean, number, string]>([
    ["bigger from nothing stored", null, "in", false, 1.1, "110% · Ctrl+0 resets"],
    ["smaller on a Mac look", "1.2", "out", true, 1.1, "110% · Cmd+0 resets"],
    ["bigger at the top stays there", "1.5", "in", false, 1.5, "150% · Ctrl+0 resets"],
    ["smaller at the bottom stays there", "0.7", "out", false, 0.7, "70% · Ctrl+0 resets"],
    ["from an unreadable value", "wide", "in", false, 1.1, "110% · Ctrl+0 resets"],
    ["reset", "1.3", "reset", false, 1, "Back to 100%"],
  ])("%s", (_name, stored, to, macLook, scale, body) => {
    if (stored !== null) localStorage.setItem(UI_SCALE_KEY, stored);
    const { commands, log } = recordingCommands();
    runNavAction({ act: "ui-scale", to }, commands, macLook);
    expect(readUiScale()).toBe(scale);
    expect(document.documentElement.style.getPropertyValue("--ui-scale")).toBe(String(scale));
    expect(log).toEqual([
      ["onUiScale", scale],
      ["pushToast", { kind: "info", title: "Display size", body }],
    ]);
  });
});
