import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@testing-library/react";
import { AGENTS, installFakeShell, removeFakeShell, setUserAgent } from "../../testing/fakeShell";
import { MENU_EVENT } from "./menuCommands";
import type { NavCommands } from "./navActions";
import type { ShortcutState } from "./shortcuts";
import { recordingCommands, WINDOWS_DESKTOP } from "./testing";
import { useMenuCommands, useShortcuts } from "./useNavListeners";

const DESKTOP = WINDOWS_DESKTOP;

function Listeners({ state, commands }: { state: ShortcutState; commands: NavCommands }) {
  useShortcuts(state, commands);
  useMenuCommands(commands, state.macLook);
  return null;
}

const key = (init: KeyboardEventInit) => fireEvent.keyDown(window, init);

let shell: ReturnType<typeof installFakeShell>;
beforeEach(() => {
  localStorage.clear();
  shell = installFakeShell();
  setUserAgent(AGENTS.windows);
});
afterEach(() => {
  cleanup();
  removeFakeShell();
  localStorage.clear();
});

async function mount(state: ShortcutState, change: Partial<NavCommands> = {}) {
  const rec = recordingCommands(change);
  const view = render(<Listeners state={state} commands={rec.commands} />);
  await vi.waitFor(() =>
    expect(shell.listen).toHaveBeenCalledWith(MENU_EVENT, expect.any(Function)),
  );
  await Promise.resolve();
  return { ...rec, ...view };
}

describe("keyboard listener", () => {
  it("acts on a shortcut, taking the key, and leaves Escape to others", async () => {
    const { log, rerender, commands } = await mount(DESKTOP);
    expect(key({ key: "2", ctrlKey: true })).toBe(false);
    expect(log).toEqual([["closeModal"], ["closePalette"], ["openScreen", "fleet"]]);

    log.length = 0;
    rerender(<Listeners state={{ ...DESKTOP, modalOpen: true }} commands={commands} />);
    expect(key({ key: "Escape" })).toBe(true);
    expect(log).toEqual([["closeModal"]]);
  });

  it("leaves an Escape that a layer above already took", async () => {
    const { log } = await mount({ ...DESKTOP, modalOpen: true });
    const above = document.body.appendChild(document.createElement("div"));
    above.addEventListener("keydown", (event) => event.preventDefault());
    fireEvent.keyDown(above, { key: "Escape" });
    expect(log).toEqual([]);
    above.remove();
  });

  it("does nothing while locked, and a browser keeps its own keys", async () => {
    const { log, rerender, commands } = await mount({ ...DESKTOP, locked: true });
    expect(key({ key: "k", ctrlKey: true })).toBe(true);
    rerender(<Listeners state={{ ...DESKTOP, desktop: false }} commands={commands} />);
    expect(key({ key: "1", ctrlKey: true })).toBe(true);
    expect(log).toEqual([]);
  });

  it("uses the newest commands it was given", async () => {
    const { rerender } = await mount(DESKTOP);
    const lockNow = vi.fn();
    rerender(<Listeners state={DESKTOP} commands={recordingCommands({ lockNow }).commands} />);
    key({ key: "l", ctrlKey: true });
    expect(lockNow).toHaveBeenCalledOnce();
  });
});

describe("menu listener", () => {
  it("routes menu ids, even while locked, and drops what it does not know", async () => {
    const onCheckUpdates = vi.fn();
    const { log } = await mount({ ...DESKTOP, locked: true }, { onCheckUpdates });
    for (const payload of [
      "view:alerts",
      "view:machine",
      "search",
      42,
      { id: "tv" },
      "nonsense",
      "zoom-reset",
      "check-updates",
    ]) {
      shell.emit(MENU_EVENT, payload);
    }
    expect(log).toEqual([
      ["closeModal"],
      ["closePalette"],
      ["openScreen", "alerts"],
      ["openPalette"],
      ["onUiScale", 1],
      ["pushToast", { kind: "info", title: "Display size", body: "Back to 100%" }],
    ]);
    expect(onCheckUpdates).toHaveBeenCalledOnce();
  });

  it("stops listening to keys and the menu when the workspace goes", async () => {
    const { log, unmount } = await mount(DESKTOP);
    unmount();
    shell.emit(MENU_EVENT, "theme");
    key({ key: "F9" });
    expect(log).toEqual([]);
  });
});
