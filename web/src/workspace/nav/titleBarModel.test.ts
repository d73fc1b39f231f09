import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AGENTS, installFakeShell, removeFakeShell, setUserAgent } from "../../testing/fakeShell";
import { setFactoryTimeZone } from "../../runtime/time";
import { trayNoticeSeen } from "../../runtime/trayNotice";
import type { PromptRequest } from "../dialog/promptRequest";
import {
  buildTitleBarModel,
  CLOUD_UNREACHABLE_TEXT,
  LIVE_PULSE,
  OFFLINE_TEXT,
  type TitleBarInput,
} from "./titleBarModel";

function input(change: Partial<TitleBarInput> = {}): TitleBarInput {
  return {
    desktop: true,
    macLook: false,
    nowMs: Date.UTC(2026, 11, 15, 8, 5, 9),
    clockWrongByMs: null,
    online: true,
    cloudReachable: true,
    gatewaysOnline: 2,
    gatewayCount: 3,
    theme: "dark",
    toggleTheme: vi.fn(),
    openTvMode: vi.fn(),
    openPalette: vi.fn(),
    openDialog: vi.fn(),
    ...change,
  };
}

beforeEach(() => {
  localStorage.clear();
  setFactoryTimeZone("Asia/Kolkata");
});
afterEach(() => {
  removeFakeShell();
  localStorage.clear();
});

describe("status pill", () => {
  it.each([
    ["online", {}, "Live · 2/3 gateways", "var(--run)", "var(--ink2)", LIVE_PULSE],
    [
      "online without gateways",
      { gatewaysOnline: 0, gatewayCount: 0 },
      "Live · 0/0 gateways",
      "var(--run)",
      "var(--ink2)",
      LIVE_PULSE,
    ],
    ["offline", { online: false }, OFFLINE_TEXT, "var(--off)", "var(--off)", "none"],
    [
      "online with the cloud out of reach, and no gateway counted",
      { cloudReachable: false },
      CLOUD_UNREACHABLE_TEXT,
      "var(--off)",
      "var(--off)",
      "none",
    ],
    [
      "offline, which says more than an unreachable cloud",
      { online: false, cloudReachable: false },
      OFFLINE_TEXT,
      "var(--off)",
      "var(--off)",
      "none",
    ],
  ])("%s", (_name, change, linkText, linkInk, linkTextInk, linkPulse) => {
    expect(buildTitleBarModel(input(change))).toMatchObject({
      linkText,
      linkInk,
      linkTextInk,
      linkPulse,
    });
  });

  it("a wrong computer clock outranks the connection, online or not", () => {
    for (const online of [true, false]) {
      const m = buildTitleBarModel(input({ online, clockWrongByMs: -3 * 3_600_000 }));
      expect(m.linkText).toMatch(/^This computer's clock is about 3h ahead of the real time/);
      expect(m).toMatchObject({
        linkInk: "var(--stop)",
        linkTextInk: "var(--stop)",
        linkPulse: "none",
      });
    }
  });

  it("shows screen now in the factory zone with seconds", () => {
    expect(buildTitleBarModel(input()).clock).toBe("1:35:09 PM");
  });
});

describe("title bar look", () => {
  it.each([
    ["desktop elsewhere", true, false, "Ctrl K", true],
    ["desktop Mac look", true, true, "⌘ K", false],
    ["browser", false, false, "Ctrl K", false],
    ["browser asking for the Mac look", false, true, "⌘ K", false],
  ])("%s", (_name, desktop, macLook, searchHint, show) => {
    const m = buildTitleBarModel(input({ desktop, macLook }));
    expect(m.searchHint).toBe(searchHint);
    expect(m.win.show).toBe(show);
    expect(m.dragRegion).toBe(desktop);
  });

  it.each([
    ["light", "dark_mode"],
    ["dark", "light_mode"],
  ] as const)("the theme button offers the other theme while %s", (theme, icon) => {
    expect(buildTitleBarModel(input({ theme })).themeIcon).toBe(icon);
  });
});

describe("closing the window", () => {
  it("asks once, then closes to the tray without asking", async () => {
    const shell = installFakeShell({ "plugin:window|close": null, tray_present: true });
    setUserAgent(AGENTS.windows);
    const openDialog = vi.fn<(request: PromptRequest) => void>();
    const m = buildTitleBarModel(input({ openDialog }));

    m.win.close();
    await vi.waitFor(() => expect(openDialog).toHaveBeenCalledOnce());
    expect(shell.commands()).toEqual(["tray_present"]);
    const request = openDialog.mock.calls[0][0];
    expect(request).toMatchObject({
      kind: "confirm",
      title: "Zuvo keeps watching your factory",
      confirmLabel: "Close to the notification area",
      consequences: [
        "To stop Zuvo completely, right-click the icon there and choose Quit.",
        "You will not be asked this again.",
      ],
    });

    request.onConfirm?.(undefined);
    expect(trayNoticeSeen()).toBe(true);
    await vi.waitFor(() =>
      expect(shell.commands()).toEqual(["tray_present", "plugin:window|close"]),
    );

    m.win.close();
    expect(openDialog).toHaveBeenCalledOnce();
    await vi.waitFor(() =>
      expect(shell.commands()).toEqual([
        "tray_present",
        "plugin:window|close",
        "plugin:window|close",
      ]),
    );
  });

  it.each([
    ["the shell has no tray", false],
    ["the shell cannot say", undefined],
  ])("says that closing quits when %s", async (_, present) => {
    const shell = installFakeShell(
      present === undefined
        ? { "plugin:window|close": null }
        : { "plugin:window|close": null, tray_present: present },
    );
    setUserAgent(AGENTS.windows);
    const openDialog = vi.fn<(request: PromptRequest) => void>();
    buildTitleBarModel(input({ openDialog })).win.close();
    await vi.waitFor(() => expect(openDialog).toHaveBeenCalledOnce());
    const request = openDialog.mock.calls[0][0];
    expect(request).toMatchObject({
      kind: "confirm",
      title: "Closing this window quits Zuvo",
      confirmLabel: "Close and quit",
    });
    expect(JSON.stringify(request)).not.toMatch(/notification area, at|right-click the icon/);

    request.onConfirm?.(undefined);
    expect(trayNoticeSeen()).toBe(true);
    await vi.waitFor(() => expect(shell.commands()).toContain("plugin:window|close"));
  });

  it("a refused close is swallowed", async () => {
    localStorage.setItem("zuvo.app.trayNoticeSeen.v1", "1");
    const shell = installFakeShell();
    buildTitleBarModel(input()).win.close();
    await vi.waitFor(() => expect(shell.commands()).toEqual(["plugin:window|close"]));
  });
});
