import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { AGENTS, installFakeShell, removeFakeShell, setUserAgent } from "../../testing/fakeShell";
import { isDesktopShell } from "../../runtime/shell";
import { isMacPlatform } from "../../runtime/platform";
import { DialogHost } from "../dialog/DialogHost";
import { useDialogRequest } from "../dialog/useDialogRequest";
import type { ScreenId } from "../screens";
import { MENU_EVENT } from "./menuCommands";
import type { NavCommands } from "./navActions";
import { recordingCommands } from "./testing";
import { TitleBar } from "./TitleBar";
import { buildTitleBarModel, type TitleBarInput } from "./titleBarModel";
import { useNavigation } from "./useNavigation";
import { WorkspaceFrame } from "./WorkspaceFrame";

/** What the title bar is told of the clock, the network and the gateways in these cases. */
const PILL_FACTS = {
  nowMs: Date.UTC(2026, 11, 15, 8, 5, 9),
  clockWrongByMs: null,
  online: true,
  cloudReachable: true,
  gatewaysOnline: 1,
  gatewayCount: 2,
  theme: "light",
} as const;

function Workspace({ commands }: { commands: NavCommands }) {
  const rootRef = useRef<HTMLDivElement>(null);
  const dialog = useDialogRequest();
  const [view, setView] = useState<ScreenId>("live");
  const desktop = isDesktopShell();
  const macLook = isMacPlatform();
  const openScreen = (id: ScreenId) => {
    commands.openScreen(id);
    setView(id);
  };
  const { rail, titleBar } = useNavigation({
    rootRef,
    rail: {
      view,
      openScreen,
      activeAlertCount: 0,
      desktop,
      macLook,
      user: { displayName: "Asha", email: "", role: "owner", factoryName: "" },
      version: "1.0.6",
      openAbout: commands.openAbout,
    },
    titleBar: {
      desktop,
      macLook,
      ...PILL_FACTS,
      toggleTheme: commands.toggleTheme,
      openTvMode: commands.openTvMode,
      openPalette: commands.openPalette,
      openDialog: dialog.openDialog,
    },
    shortcuts: {
      locked: false,
      dialogShown: dialog.request !== null,
      modalOpen: false,
      paletteOpen: false,
    },
    commands: { ...commands, openScreen },
  });
  return (
    <WorkspaceFrame
      rootRef={rootRef}
      themeVars={{ "--ink": "#123456" }}
      titleBar={titleBar}
      rail={rail}
      layers={
        <DialogHost request={dialog.request} onClose={dialog.closeDialog} onToast={() => {}} />
      }
    >
      <p>Page {view}</p>
    </WorkspaceFrame>
  );
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  removeFakeShell();
  localStorage.clear();
});

describe("title bar", () => {
  it("opens the palette on click, Enter and Space; runs TV mode and the theme switch", () => {
    const { commands, log } = recordingCommands();
    render(<Workspace commands={commands} />);
    const opener = screen.getByTitle("Search machines, faults and operators");
    expect([opener.getAttribute("role"), opener.tabIndex]).toEqual(["button", 0]);
    expect(opener.querySelector(".zuvo-command-label")?.textContent).toBe(
      "Search machines, faults, operators…",
    );
    expect(opener.querySelector(".zuvo-command-key")?.textContent).toBe("Ctrl K");
    fireEvent.click(opener);
    fireEvent.keyDown(opener, { key: "Enter" });
    fireEvent.keyDown(opener, { key: " " });
    fireEvent.keyDown(opener, { key: "Tab" });
    fireEvent.click(screen.getByLabelText("TV mode — full-screen floor display (F9)"));
    fireEvent.click(screen.getByLabelText("Switch between light and dark"));
    expect(log).toEqual([
      ["openPalette"],
      ["openPalette"],
      ["openPalette"],
      ["openTvMode"],
      ["toggleTheme"],
    ]);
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
    render(<Workspace commands={recordingCommands().commands} />);
    expect(document.querySelector(".zuvo-titlebar")!.hasAttribute("data-zuvo-drag-region")).toBe(
      drag,
    );
    expect(screen.queryAllByLabelText(/^(Minimise|Maximise|Close)$/)).toHaveLength(buttons ? 3 : 0);
  });

  it("the first close asks through the dialog host; confirming closes to the tray", async () => {
    const shell = installFakeShell({ "plugin:window|close": null, tray_present: true });
    setUserAgent(AGENTS.windows);
    render(<Workspace commands={recordingCommands().commands} />);
    fireEvent.click(screen.getByLabelText("Close"));
    expect(await screen.findByText("Zuvo keeps watching your factory")).toBeTruthy();
    expect(shell.commands()).toEqual(["tray_present"]);
    fireEvent.click(screen.getByText("Close to the notification area"));
    await vi.waitFor(() =>
      expect(shell.commands()).toEqual(["tray_present", "plugin:window|close"]),
    );
    expect(localStorage.getItem("zuvo.app.trayNoticeSeen.v1")).toBe("1");
  });
});

describe("workspace frame", () => {
  it("wears the skin tokens and holds the page in a focusable workspace region", () => {
    render(<Workspace commands={recordingCommands().commands} />);
    const root = document.querySelector<HTMLElement>(".zuvo-workspace")!;
    expect(root.dataset.surface).toBe("bg");
    expect(root.style.getPropertyValue("--ink")).toBe("#123456");
    const region = screen.getByRole("region", { name: "Workspace" });
    expect(region.tabIndex).toBe(0);
    expect(region.querySelector(".zuvo-workspace-canvas")?.textContent).toBe("Page live");
    expect(
      root.querySelector(
        ".zuvo-titlebar + .zuvo-workspace-row > .zuvo-rail-zone + .zuvo-workspace-scroll",
      ),
    ).toBe(region);
  });
});

describe("navigation wired into the workspace", () => {
  it("keys, the menu and the rail all switch the screen; the pill follows", async () => {
    const shell = installFakeShell({ "plugin:window|close": null });
    setUserAgent(AGENTS.linux);
    const { commands, log } = recordingCommands();
    render(<Workspace commands={commands} />);
    await vi.waitFor(() =>
      expect(shell.listen).toHaveBeenCalledWith(MENU_EVENT, expect.any(Function)),
    );
    await Promise.resolve();

    fireEvent.keyDown(window, { key: "3", ctrlKey: true });
    expect(screen.getByText("Page alerts")).toBeTruthy();
    act(() => shell.emit(MENU_EVENT, "view:workers"));
    expect(screen.getByText("Page workers")).toBeTruthy();
    fireEvent.keyDown(screen.getByLabelText("Reports"), { key: "Enter" });
    expect(screen.getByText("Page reports")).toBeTruthy();
    expect(screen.getByLabelText("Reports").getAttribute("aria-current")).toBe("page");
    expect(document.querySelector(".zuvo-rail-pill")?.hasAttribute("data-on")).toBe(true);
    expect(log.filter(([name]) => name === "openScreen")).toEqual([
      ["openScreen", "alerts"],
      ["openScreen", "workers"],
      ["openScreen", "reports"],
    ]);
  });

  it("leaves Escape to a shown dialog", async () => {
    installFakeShell({ "plugin:window|close": null, tray_present: true });
    setUserAgent(AGENTS.windows);
    const { commands, log } = recordingCommands();
    render(<Workspace commands={commands} />);
    fireEvent.click(screen.getByLabelText("Close"));
    await screen.findByText("Zuvo keeps watching your factory");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(log).toEqual([]);
  });
});

describe("the status pill's dot", () => {
  const pill = (change: Partial<TitleBarInput>) => (
    <TitleBar
      model={buildTitleBarModel({
        desktop: false,
        macLook: false,
        ...PILL_FACTS,
        toggleTheme: () => {},
        openTvMode: () => {},
        openPalette: () => {},
        openDialog: () => {},
        ...change,
      })}
    />
  );
  it.each([
    [
      "keeps its pulse going as the clock ticks",
      { nowMs: Date.UTC(2026, 11, 15, 8, 5, 10) },
      false,
    ],
    ["pulses again when a gateway comes back", { gatewaysOnline: 2 }, true],
    ["pulses again when the internet comes back", { online: false }, true],
  ])("%s", (_name, change, restarts) => {
    const { container, rerender } = render(pill({}));
    const dot = () => container.querySelector(".zuvo-title-status-dot");
    const before = dot();
    expect(before?.classList.contains("zuvo-pulse-dot")).toBe(true);
    rerender(pill(change));
    expect(dot() !== before).toBe(restarts);
  });
});
