import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { AGENTS, installFakeShell, removeFakeShell, setUserAgent } from "../testing/fakeShell";
import { isMacPlatform } from "./platform";
import { windowControls } from "./windowControls";
import { WindowButtons } from "./WindowButtons";
import { applyMacGutter, watchMacFullscreen } from "./macGutter";
import { currentShellWindow } from "./shellWindow";
import { installInputGuards, isSuppressedKey } from "./inputGuards";
import { watchWindowVisible } from "./windowVisible";
import { isLaunchAtLoginOn, reportedOrPrevious, setLaunchAtLogin } from "./launchAtLogin";
import { markTrayNoticeSeen, trayNoticeSeen } from "./trayNotice";

afterEach(() => {
  cleanup();
  removeFakeShell();
  window.history.replaceState(null, "", "/");
  vi.useRealTimers();
});

describe("isMacPlatform", () => {
  it.each([
    ["shell on macOS", true, AGENTS.mac, "/", true],
    ["shell on Linux", true, AGENTS.linux, "/?mac=1", false],
    ["browser on macOS", false, AGENTS.mac, "/", false],
    ["browser asking with mac=1", false, AGENTS.linux, "/?mac=1", true],
    ["browser with mac=true", false, AGENTS.linux, "/?mac=true", false],
  ])("%s", (_name, shell, agent, address, expected) => {
    if (shell) installFakeShell();
    setUserAgent(agent);
    window.history.replaceState(null, "", address);
    expect(isMacPlatform()).toBe(expected);
  });
});

describe("windowControls", () => {
  it("does nothing in a browser", () => {
    expect(() => windowControls.minimize()).not.toThrow();
  });

  it("calls the window and swallows refusals", async () => {
    const shell = installFakeShell({
      "plugin:window|is_fullscreen": true,
      "plugin:window|set_fullscreen": null,
    });
    windowControls.minimize();
    windowControls.toggleFullscreen();
    await vi.waitFor(() => expect(shell.commands()).toContain("plugin:window|set_fullscreen"));
    expect(shell.invoke).toHaveBeenCalledWith("plugin:window|set_fullscreen", {
      fullscreen: false,
    });
    expect(shell.commands()).toContain("plugin:window|minimize");
  });
});

describe("WindowButtons", () => {
  it.each([
    ["a browser", false, AGENTS.linux, 0],
    ["the shell on macOS", true, AGENTS.mac, 0],
    ["the shell on Linux", true, AGENTS.linux, 3],
  ])("in %s renders %i buttons", (_name, shell, agent, count) => {
    if (shell) installFakeShell({ "plugin:window|close": null });
    setUserAgent(agent);
    render(<WindowButtons />);
    expect(screen.queryAllByRole("button")).toHaveLength(count);
  });

  it("stays one group, so that a top bar spreading its children keeps the three together", () => {
    installFakeShell({ "plugin:window|close": null });
    setUserAgent(AGENTS.linux);
    const { container } = render(<WindowButtons />);
    expect(container.children).toHaveLength(1);
    expect(container.firstElementChild?.className).toBe("zuvo-chrome-btns");
  });

  it("Close carries its classes and calls close", async () => {
    const shell = installFakeShell({ "plugin:window|close": null });
    setUserAgent(AGENTS.linux);
    render(<WindowButtons />);
    const close = screen.getByRole("button", { name: "Close" });
    expect(close.className).toBe("zuvo-chrome-btn zuvo-chrome-btn-close");
    expect(close.getAttribute("title")).toBe("Close");
    expect(screen.getByRole("button", { name: "Minimise" }).textContent).toBe("remove");
    expect(screen.getByRole("button", { name: "Maximise" }).textContent).toBe("crop_square");
    fireEvent.click(close);
    expect(shell.commands()).toEqual(["plugin:window|close"]);
  });
});

describe("mac gutter", () => {
  beforeEach(() => {
    document.documentElement.removeAttribute("style");
    document.documentElement.removeAttribute("data-mac");
    document.documentElement.removeAttribute("data-mac-fullscreen");
  });

  it.each([
    ["macOS", AGENTS.mac, "calc(var(--mac-gutter, 78px) / var(--ui-scale, 1))", "true"],
    ["Linux", AGENTS.linux, "0px", null],
  ])("on %s", (_name, agent, left, dataMac) => {
    installFakeShell();
    setUserAgent(agent);
    applyMacGutter();
    const root = document.documentElement;
    expect(root.style.getPropertyValue("--mac-gutter")).toBe("78px");
    expect(root.style.getPropertyValue("--mac-left")).toBe(left);
    expect(root.getAttribute("data-mac")).toBe(dataMac);
  });

  it("full screen removes the gutter and leaving it brings it back", async () => {
    let fullscreen = false;
    const shell = installFakeShell({ "plugin:window|is_fullscreen": () => fullscreen });
    setUserAgent(AGENTS.mac);
    await watchMacFullscreen(currentShellWindow());
    const root = document.documentElement;
    expect(root.getAttribute("data-mac-fullscreen")).toBe("false");
    fullscreen = true;
    shell.emit("window:resized", { width: 2560, height: 1600 });
    await vi.waitFor(() => expect(root.getAttribute("data-mac-fullscreen")).toBe("true"));
    expect(root.style.getPropertyValue("--mac-gutter")).toBe("0px");
  });
});

describe("installInputGuards", () => {
  it.each([
    [{ key: "F5" }, true],
    [{ key: "r", ctrlKey: true }, true],
    [{ key: "R", metaKey: true }, true],
    [{ key: "p", ctrlKey: true }, true],
    [{ key: "P", ctrlKey: true, shiftKey: true }, false],
    [{ key: "p" }, false],
    [{ key: "c", ctrlKey: true }, false],
  ])("key %o suppressed: %s", (init, expected) => {
    expect(isSuppressedKey({ ctrlKey: false, metaKey: false, shiftKey: false, ...init })).toBe(
      expected,
    );
  });

  it("suppresses context menus, drags and zoom wheels outside text fields", () => {
    document.body.innerHTML =
      '<div id="card"></div><input id="field"><div contenteditable="true" id="note"></div><div data-wheel-zoom><span id="chart"></span></div>';
    const remove = installInputGuards();
    const fire = (id: string, type: string) => {
      const event = new Event(type, { bubbles: true, cancelable: true });
      document.getElementById(id)?.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(fire("card", "contextmenu")).toBe(true);
    expect(fire("field", "contextmenu")).toBe(false);
    expect(fire("card", "dragstart")).toBe(true);
    expect(fire("chart", "wheel")).toBe(true);
    expect(fire("card", "wheel")).toBe(false);
    const key = new KeyboardEvent("keydown", {
      key: "p",
      ctrlKey: true,
      cancelable: true,
      bubbles: true,
    });
    document.getElementById("card")?.dispatchEvent(key);
    expect(key.defaultPrevented).toBe(true);
    remove();
    expect(fire("card", "contextmenu")).toBe(false);
  });
});

describe("watchWindowVisible", () => {
  it("answers none in a browser", async () => {
    expect(await watchWindowVisible(() => {})).toBeNull();
  });

  it("reports at start, on focus, on the close request and every 20 s", async () => {
    vi.useFakeTimers();
    let minimized = false;
    const shell = installFakeShell({
      "plugin:window|is_visible": true,
      "plugin:window|is_minimized": () => minimized,
    });
    const seen: boolean[] = [];
    const stop = await watchWindowVisible((v) => seen.push(v));
    await vi.advanceTimersByTimeAsync(0);
    shell.emit("window:close-requested", null);
    shell.emit("window:focus-changed", false);
    shell.emit("window:focus-changed", true);
    minimized = true;
    await vi.advanceTimersByTimeAsync(20_000);
    expect(seen).toEqual([true, false, true, false]);
    stop?.();
    await vi.advanceTimersByTimeAsync(40_000);
    expect(seen).toHaveLength(4);
  });
});

describe("launch at login", () => {
  it("answers none in a browser and the previous value is kept", async () => {
    expect(await isLaunchAtLoginOn()).toBeNull();
    expect(await setLaunchAtLogin(true)).toBeNull();
    expect(reportedOrPrevious(null, true)).toBe(true);
    expect(reportedOrPrevious(false, true)).toBe(false);
  });

  it("switches and reads the state back", async () => {
    let on = false;
    installFakeShell({
      "plugin:autostart|is_enabled": () => on,
      "plugin:autostart|enable": () => void (on = true),
    });
    expect(await isLaunchAtLoginOn()).toBe(false);
    expect(await setLaunchAtLogin(true)).toBe(true);
    expect(await setLaunchAtLogin(false)).toBeNull();
  });
});

describe("tray notice flag", () => {
  it("is seen only after marking", () => {
    localStorage.clear();
    expect(trayNoticeSeen()).toBe(false);
    markTrayNoticeSeen();
    expect(trayNoticeSeen()).toBe(true);
  });
});
