import { clockWarningText } from "../../fleet/feedClock";
import { formatTimeSeconds } from "../../runtime/format";
import { markTrayNoticeSeen, trayIconPresent, trayNoticeSeen } from "../../runtime/trayNotice";
import { windowControls } from "../../runtime/windowControls";
import type { ResolvedTheme } from "../../theme/skins";
import type { PromptRequest } from "../dialog/promptRequest";

export interface WindowButtonsModel {
  /** Inside the desktop shell and not on a Mac look, where the system draws no buttons. */
  show: boolean;
  minimize: () => void;
  toggleMaximize: () => void;
  close: () => void;
}

/** What the title bar needs; all plain values and callbacks. */
export interface TitleBarInput {
  desktop: boolean;
  macLook: boolean;
  /** Screen now, already corrected by the server clock offset. */
  nowMs: number;
  /** How far the computer clock is known to be off, or null. */
  clockWrongByMs: number | null;
  online: boolean;
  /** The cloud's realtime link is up, or has not been down for long. */
  cloudReachable: boolean;
  gatewaysOnline: number;
  gatewayCount: number;
  theme: ResolvedTheme;
  toggleTheme: () => void;
  openTvMode: () => void;
  /** Opens the palette with an empty query (never toggles). */
  openPalette: () => void;
  /** The workspace's one dialog host. */
  openDialog: (request: PromptRequest) => void;
}

export interface TitleBarModel {
  searchHint: string;
  openPalette: () => void;
  linkText: string;
  linkInk: string;
  linkTextInk: string;
  linkPulse: string;
  clock: string;
  themeIcon: "dark_mode" | "light_mode";
  toggleTheme: () => void;
  openTvMode: () => void;
  /** Drag the window by the bar inside the desktop shell. */
  dragRegion: boolean;
  win: WindowButtonsModel;
}

export const LIVE_PULSE = "zuvoPulse 2.4s ease-in-out infinite";
export const OFFLINE_TEXT = "No internet on this computer — your machines are probably fine";
export const CLOUD_UNREACHABLE_TEXT =
  "Cannot reach the cloud — showing the last readings that arrived";

interface StatusPill {
  linkText: string;
  linkInk: string;
  linkTextInk: string;
  linkPulse: string;
}

export function statusPill(
  input: Pick<
    TitleBarInput,
    "clockWrongByMs" | "online" | "cloudReachable" | "gatewaysOnline" | "gatewayCount"
  >,
): StatusPill {
  const warning = clockWarningText(input.clockWrongByMs);
  if (warning)
    return {
      linkText: warning,
      linkInk: "var(--stop)",
      linkTextInk: "var(--stop)",
      linkPulse: "none",
    };
  if (input.online && !input.cloudReachable) {
    // Nothing arrives, so no gateway can be counted as reachable.
    return {
      linkText: CLOUD_UNREACHABLE_TEXT,
      linkInk: "var(--off)",
      linkTextInk: "var(--off)",
      linkPulse: "none",
    };
  }
  if (input.online) {
    return {
      linkText: `Live · ${input.gatewaysOnline}/${input.gatewayCount} gateways`,
      linkInk: "var(--run)",
      linkTextInk: "var(--ink2)",
      linkPulse: LIVE_PULSE,
    };
  }
  return {
    linkText: OFFLINE_TEXT,
    linkInk: "var(--off)",
    linkTextInk: "var(--off)",
    linkPulse: "none",
  };
}

/** The one-time question before the window is first closed, saying what closing will do. */
function closeNoticeRequest(close: () => void, trayPresent: boolean): PromptRequest {
  const onConfirm = () => {
    markTrayNoticeSeen();
    close();
  };
  if (!trayPresent) {
    return {
      kind: "confirm",
      title: "Closing this window quits Zuvo",
      message:
        "This desktop has no notification area for Zuvo's icon, so closing this window quits Zuvo. Alerts and " +
        "your factory's history stop arriving until you start it again.",
      consequences: [
        "To keep Zuvo watching, minimize the window instead.",
        "You will not be asked this again.",
      ],
      confirmLabel: "Close and quit",
      onConfirm,
    };
  }
  return {
    kind: "confirm",
    title: "Zuvo keeps watching your factory",
    message:
      "Closing this window puts Zuvo in the notification area, at the bottom-right of your screen, so alerts and " +
      "your factory's history keep arriving. Click that icon any time to bring it back.",
    consequences: [
      "To stop Zuvo completely, right-click the icon there and choose Quit.",
      "You will not be asked this again.",
    ],
    confirmLabel: "Close to the notification area",
    onConfirm,
  };
}

/** Closing hides to the tray, or quits where there is none; the first time the user is told which. */
async function closeWindowWithNotice(openDialog: (request: PromptRequest) => void): Promise<void> {
  if (trayNoticeSeen()) return windowControls.close();
  openDialog(closeNoticeRequest(windowControls.close, await trayIconPresent()));
}

/** The title bar's part of the workspace view model. */
export function buildTitleBarModel(input: TitleBarInput): TitleBarModel {
  const { openDialog } = input;
  return {
    searchHint: input.macLook ? "⌘ K" : "Ctrl K",
    openPalette: input.openPalette,
    ...statusPill(input),
    clock: formatTimeSeconds(input.nowMs),
    themeIcon: input.theme === "light" ? "dark_mode" : "light_mode",
    toggleTheme: input.toggleTheme,
    openTvMode: input.openTvMode,
    dragRegion: input.desktop,
    win: {
      show: input.desktop && !input.macLook,
      minimize: windowControls.minimize,
      toggleMaximize: windowControls.toggleMaximize,
      close: () => void closeWindowWithNotice(openDialog),
    },
  };
}
