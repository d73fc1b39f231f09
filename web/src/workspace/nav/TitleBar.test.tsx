import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef } from "react";
import { AGENTS, installFakeShell, removeFakeShell, setUserAgent } from "../../testing/fakeShell";
import { isDesktopShell } from "../../runtime/shell";
import { isMacPlatform } from "../../runtime/platform";
import { DialogHost } from "../dialog/DialogHost";
import { useDialogRequest } from "../dialog/useDialogRequest";
import { buildRailModel } from "./railModel";
import { useTitleBar } from "./useNavModels";
import { WorkspaceFrame } from "./WorkspaceFrame";

interface Spies {
  openPalette: () => void;
  openTvMode: () => void;
  toggleTheme: () => void;
}

function Workspace({ spies }: { spies: Spies }) {
  const rootRef = useRef<HTMLDivElement>(null);
  const dialog = useDialogRequest();
  const titleBar = useTitleBar({
    desktop: isDesktopShell(),
    macLook: isMacPlatform(),
    nowMs: Date.UTC(2026, 11, 15, 8, 5, 9),
    clockWrongByMs: null,
    online: true,
    gatewaysOnline: 1,
    gatewayCount: 2,
    theme: "light",
    ...spies,
    openDialog: dialog.openDialog,
  });
  const rail = buildRailModel({
    view: "live",
    openScreen: () => {},
    activeAlertCount: 0,
    desktop: isDesktopShell(),
    macLook: isMacPlatform(),
    collapsed: false,
    toggleCollapsed: () => {},
    user: { displayName: "Asha", email: "", role: "owner", factoryName: "" },
    version: "1.0.6",
    openAbout: () => {},
  });
  return (
    <WorkspaceFrame
      rootRef={rootRef}
      themeVars={{ "--ink": "#123456" }}
      titleBar={titleBar}
      rail={rail}
      layers={<DialogHost request={dialog.request} onClose={dialog.closeDialog} onToast={() => {}} />}
    >
      <p>Page content</p>
    </WorkspaceFrame>
  );
}

const spies = (): Spies => ({ openPalette: vi.fn(), openTvMode: vi.fn(), toggleTheme: vi.fn() });

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  removeFakeShell();
  localStorage.clear();
});

describe("title bar", () => {
  it("opens the palette on click, Enter and Space; runs TV mode and the theme switch", () => {
    const s = spies();
    render(<Workspace spies={s} />);
    const opener = screen.getByRole("button", { name: /Search machines, faults, operators…/ });
    expect(opener.getAttribute("title")).toBe("Search machines, faults and operators");
    expect(opener.querySelector(".zuvo-command-key")?.textContent).toBe("Ctrl K");
    fireEvent.click(opener);
    fireEvent.keyDown(opener, { key: "Enter" });
    fireEvent.keyDown(opener, { key: " " });
    fireEvent.keyDown(opener, { key: "Tab" });
    expect(s.openPalette).toHaveBeenCalledTimes(3);
    fireEvent.click(screen.getByRole("button", { name: "TV mode — full-screen floor display (F9)" }));
    fireEvent.click(screen.getByRole("button", { name: "Switch between light and dark" }));
    expect([vi.mocked(s.openTvMode).mock.calls.length, vi.mocked(s.toggleTheme).mock.calls.length]).toEqual([1, 1]);
    expect(screen.getByRole("status").textContent).toBe("Live · 1/2 gateways");
    expect(document.querySelector(".zuvo-title-clock")?.textContent).toBe("1:35:09 PM");
  });

  it.each([
    ["a browser", null, false, false],
    ["the shell on macOS", AGENTS.mac, true, false],
    ["the shell on Windows", AGENTS.windows, true, true],
  ])("in %s", (_name, agent, drag, buttons) => {
    if (agent) {
      installFakeShell();
      setUserAgent(agent);
    }
    render(<Workspace spies={spies()} />);
    expect(document.querySelector(".zuvo-titlebar")!.hasAttribute("data-zuvo-drag-region")).toBe(drag);
    expect(screen.queryAllByRole("button", { name: /^(Minimise|Maximise|Close)$/ })).toHaveLength(buttons ? 3 : 0);
  });

  it("the first close asks through the dialog host; confirming closes to the tray", async () => {
    const shell = installFakeShell({ "plugin:window|close": null });
    setUserAgent(AGENTS.windows);
    render(<Workspace spies={spies()} />);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.getByText("Zuvo keeps watching your factory")).toBeTruthy();
    expect(shell.commands()).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Close to the notification area" }));
    await vi.waitFor(() => expect(shell.commands()).toEqual(["plugin:window|close"]));
    expect(localStorage.getItem("zuvo.app.trayNoticeSeen.v1")).toBe("1");
  });
});

describe("workspace frame", () => {
  it("wears the skin tokens and holds the page in a focusable workspace region", () => {
    render(<Workspace spies={spies()} />);
    const root = document.querySelector<HTMLElement>(".zuvo-workspace")!;
    expect(root.dataset.surface).toBe("bg");
    expect(root.style.getPropertyValue("--ink")).toBe("#123456");
    const region = screen.getByRole("region", { name: "Workspace" });
    expect(region.tabIndex).toBe(0);
    expect(region.querySelector(".zuvo-workspace-canvas")?.textContent).toBe("Page content");
    expect(root.querySelector(".zuvo-titlebar + .zuvo-workspace-row > .zuvo-rail-zone + .zuvo-workspace-scroll")).toBe(region);
  });
});
