import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell } from "../../testing/fakeShell";
import { listenMenuCommands, menuAction, MENU_EVENT } from "./menuCommands";
import type { NavAction } from "./navActions";

afterEach(() => removeFakeShell());

describe("menuAction", () => {
  it.each<[string, NavAction | null]>([
    ["view:live", { act: "go-to-screen", index: 0 }],
    ["view:alerts", { act: "go-to-screen", index: 2 }],
    ["view:settings", { act: "go-to-screen", index: 8 }],
    ["search", { act: "open-search" }],
    ["tv", { act: "tv-mode" }],
    ["zoom-in", { act: "ui-scale", to: "in" }],
    ["zoom-out", { act: "ui-scale", to: "out" }],
    ["zoom-reset", { act: "ui-scale", to: "reset" }],
    ["theme", { act: "toggle-theme" }],
    ["tour", { act: "start-tour" }],
    ["shortcuts", { act: "open-about" }],
    ["update", { act: "update" }],
    ["check-updates", { act: "check-updates" }],
    // Screens outside the numbered list, and ids that are not the workspace's.
    ["view:machine", null],
    ["view:loop", null],
    ["view:", null],
    ["view:Live", null],
    ["view:live ", null],
    ["open", null],
    ["quit", null],
    ["tray:summary", null],
    ["", null],
    ["toString", null],
    ["__proto__", null],
    ["constructor", null],
  ])("%j", (id, expected) => {
    expect(menuAction(id)).toEqual(expected);
  });
});

describe("listenMenuCommands", () => {
  it("is a harmless no-op in a browser", () => {
    const handler = vi.fn();
    const stop = listenMenuCommands(handler);
    expect(() => stop()).not.toThrow();
    expect(handler).not.toHaveBeenCalled();
  });

  it("passes on string payloads only, until stopped", async () => {
    const shell = installFakeShell();
    const handler = vi.fn();
    const stop = listenMenuCommands(handler);
    await vi.waitFor(() =>
      expect(shell.listen).toHaveBeenCalledWith(MENU_EVENT, expect.any(Function)),
    );
    await Promise.resolve();
    for (const payload of ["view:alerts", 3, null, undefined, { id: "tv" }, ["tv"], true, "tv"]) {
      shell.emit(MENU_EVENT, payload);
    }
    shell.emit("zuvo://other", "theme");
    expect(handler.mock.calls).toEqual([["view:alerts"], ["tv"]]);
    stop();
    stop();
    shell.emit(MENU_EVENT, "search");
    expect(handler).toHaveBeenCalledTimes(2);
  });

  it("unsubscribes a subscription that lands after the stop", async () => {
    const shell = installFakeShell();
    let land!: (unlisten: () => boolean) => void;
    const unlisten = vi.fn(() => true);
    shell.listen.mockImplementationOnce(() => new Promise((resolve) => (land = resolve)));
    const handler = vi.fn();
    const stop = listenMenuCommands(handler);
    stop();
    await vi.waitFor(() => expect(land).toBeTypeOf("function"));
    land(unlisten);
    await vi.waitFor(() => expect(unlisten).toHaveBeenCalledOnce());
  });

  it("ignores a refused subscription", async () => {
    const shell = installFakeShell();
    shell.listen.mockRejectedValueOnce("The menu event is not allowed.");
    const stop = listenMenuCommands(vi.fn());
    await vi.waitFor(() => expect(shell.listen).toHaveBeenCalled());
    expect(() => stop()).not.toThrow();
  });
});
