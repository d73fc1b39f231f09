// The Settings screen's region. Off the screen it is built from idle inputs, so the clock's
// seconds rebuild it only while it shows.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { playChimeOnce } from "../../floorWatch/chimeOutput";
import { APP_VERSION } from "../../runtime/appVersion";
import { openAllowedUrl } from "../../runtime/externalLinks";
import { desktopPlatform, usesMacKeys, type DesktopPlatform } from "../../runtime/platform";
import { isDesktopShell } from "../../runtime/shell";
import { deviceTimeZone } from "../../runtime/time";
import { prefersReducedMotion } from "../../theme/motion/reducedMotion";
import { stepDisplaySize } from "../../workspace/nav/navActions";
import { readUiScale, uiScaleLabel } from "../../workspace/uiScale";
import { definePage } from "../../workspace/viewModel/pages";
import type { PageStateContext, RegionContext } from "../../workspace/viewModel/types";
import {
  buildSettingsViewModel,
  type ScaleStep,
  type SettingsInputs,
  type SettingsModel,
} from "./settingsModel";
import { SettingsPage } from "./SettingsPage";

declare module "../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    stg: SettingsModel;
  }
}

/** How long a copy control reads "Copied". */
const COPIED_MS = 2_000;

export interface SettingsPageState {
  native: boolean;
  platform: DesktopPlatform | null;
  deviceZone: string;
  uiScaleLabel: string;
  onScale: (step: ScaleStep) => void;
  onResetWorkspaceViews: () => void;
  copiedKey: string | null;
  onCopy: (key: string, text: string) => void;
  onJump: (sectionId: string) => void;
  onPlayChime: () => void;
  onOpenLink: (address: string) => void;
}

function jumpTo(sectionId: string): void {
  document.getElementById(sectionId)?.scrollIntoView({
    behavior: prefersReducedMotion() ? "auto" : "smooth",
    block: "start",
  });
}

const openLink = (address: string) => void openAllowedUrl(address);

function useSettingsPageState(ctx: PageStateContext): SettingsPageState {
  const [native] = useState(isDesktopShell);
  const [platform] = useState(desktopPlatform);
  const [deviceZone] = useState(deviceTimeZone);
  const [scale, setScale] = useState(readUiScale);
  const [copiedKey, setCopiedKey] = useState<string | null>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const { pushToast } = ctx.actions;
  const { resetWorkspaceViews } = ctx.ui;

  useEffect(
    () => () => {
      if (copiedTimer.current) clearTimeout(copiedTimer.current);
    },
    [],
  );

  const onCopy = useCallback((key: string, text: string) => {
    const clipboard = globalThis.navigator?.clipboard;
    if (!clipboard || text === "") return;
    clipboard.writeText(text).then(
      () => {
        setCopiedKey(key);
        if (copiedTimer.current) clearTimeout(copiedTimer.current);
        copiedTimer.current = setTimeout(() => setCopiedKey(null), COPIED_MS);
      },
      // A refused write leaves the control as it was.
      () => {},
    );
  }, []);

  const onScale = useCallback(
    (step: ScaleStep) => {
      const { scale: next, toast } = stepDisplaySize(step, usesMacKeys());
      setScale(next);
      pushToast(toast);
    },
    [pushToast],
  );

  const onResetWorkspaceViews = useCallback(() => {
    if (resetWorkspaceViews())
      pushToast({
        kind: "info",
        title: "Workspace views reset",
        body: "Filters, sorting and machine choices are back to their defaults.",
      });
    else
      pushToast({
        kind: "error",
        title: "Views reset for this visit",
        body: "This computer could not clear the saved choices. They may return next time; try Reset views again.",
      });
  }, [resetWorkspaceViews, pushToast]);

  return useMemo(
    () => ({
      native,
      platform,
      deviceZone,
      uiScaleLabel: uiScaleLabel(scale),
      onScale,
      onResetWorkspaceViews,
      copiedKey,
      onCopy,
      onJump: jumpTo,
      onPlayChime: playChimeOnce,
      onOpenLink: openLink,
    }),
    [native, platform, deviceZone, scale, onScale, onResetWorkspaceViews, copiedKey, onCopy],
  );
}

function settingsInputs(ctx: RegionContext, state: SettingsPageState): SettingsInputs {
  const { input } = ctx;
  const shown = ctx.flags.isSettings;
  return {
    ...state,
    shiftConfig: input.shiftConfig,
    shiftPlanState: input.shiftPlanState,
    factoryName: input.user.factoryName ?? "",
    factoryId: ctx.factoryId,
    gatewayUids: input.gatewayUids,
    gatewayNames: input.gatewayNames,
    gatewayLastSeenMs: input.gatewayLastSeenMs,
    machines: shown ? ctx.machines : [],
    themeMode: input.themeMode,
    onSetThemeMode: input.setThemeMode,
    soundOn: input.prefs.soundOn,
    onToggleSound: input.prefs.toggleSound,
    onRenameFactory: input.actions.renameFactory,
    appVersion: APP_VERSION,
    autostartOn: input.autostartOn,
    onToggleAutostart: input.onToggleAutostart,
    idleLockMinutes: input.prefs.idleLockMinutes,
    onSetIdleLock: input.prefs.setIdleLockMinutes,
    onReplayWalkthrough: input.actions.showWelcomeTour,
    update: input.update,
    onEditPlan: input.actions.editShiftPlan,
    nowMs: shown ? ctx.nowMs : 0,
  };
}

export const settingsPage = definePage({
  key: "stg",
  useState: useSettingsPageState,
  inputs: settingsInputs,
  build: buildSettingsViewModel,
  screens: ["settings"],
  View: SettingsPage,
});
