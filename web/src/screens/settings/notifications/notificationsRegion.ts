// Settings › Notifications. Off the Settings screen the region is built once from idle inputs;
// on it, it is rebuilt only when the preview turns (every 5 s), the clock's minute, the
// preferences or the notifier change.
import { useMemo, useState } from "react";
import { localClockText } from "../../../alerts/notificationDecisions";
import {
  buildNotificationSettingsModel,
  notificationPlatform,
  type NotificationPlatform,
  type NotificationSettingsInputs,
  type NotificationSettingsModel,
  type QuietPrompt,
} from "./notificationSettingsModel";
import { isMacPlatform } from "../../../runtime/platform";
import { isDesktopShell } from "../../../runtime/shell";
import { definePage } from "../../../workspace/viewModel/pages";
import type {
  DesktopAlertsInput,
  PageStateContext,
  RegionContext,
} from "../../../workspace/viewModel/types";

declare module "../../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    na: NotificationSettingsModel;
  }
}

const PREVIEW_STEP_MS = 5_000;

export interface NotificationsPageState {
  native: boolean;
  platform: NotificationPlatform;
  openTimePrompt: (prompt: QuietPrompt) => void;
}

function useNotificationsPageState(ctx: PageStateContext): NotificationsPageState {
  const [native] = useState(isDesktopShell);
  const [platform] = useState(() =>
    notificationPlatform(
      isMacPlatform(),
      typeof navigator === "undefined" ? "" : navigator.userAgent,
    ),
  );
  const { openDialog } = ctx.actions;
  return useMemo(
    () => ({
      native,
      platform,
      openTimePrompt: (prompt: QuietPrompt) =>
        openDialog({
          kind: "time",
          title: prompt.title,
          message: prompt.message,
          value: prompt.value,
          confirmLabel: prompt.confirmLabel,
          onConfirm: (answer) => {
            if (typeof answer === "string") prompt.onPick(answer);
          },
        }),
    }),
    [native, platform, openDialog],
  );
}

function supportOf(alerts: DesktopAlertsInput): boolean | null {
  if (alerts.supported) return true;
  return alerts.supportKnown === false ? null : false;
}

function permissionOf(alerts: DesktopAlertsInput): boolean | null {
  if (alerts.permission === "granted") return true;
  return alerts.permission === "denied" ? false : null;
}

function notificationsInputs(
  ctx: RegionContext,
  state: NotificationsPageState,
): NotificationSettingsInputs {
  const shown = ctx.flags.isSettings;
  const { input } = ctx;
  const { prefs, desktopAlerts } = input;
  return {
    notify: prefs.notify,
    native: state.native,
    platform: state.platform,
    supported: supportOf(desktopAlerts),
    permission: permissionOf(desktopAlerts),
    windowHidden: !input.connection.visible,
    carouselStep: shown ? Math.floor(ctx.nowMs / PREVIEW_STEP_MS) : 0,
    localHHMM: shown ? localClockText(ctx.nowMs) : "00:00",
    inbox: input.notifSources,
    onSetKind: prefs.setNotifyKind,
    onSetInboxKind: prefs.setInboxKind,
    onUpdateNotify: prefs.updateNotify,
    onUpdateQuiet: prefs.updateQuietHours,
    onSetFloorLimit: prefs.updateFloorLimits,
    onToggleInbox: input.setNotifSource,
    openTimePrompt: state.openTimePrompt,
    onSendTest: desktopAlerts.sendTest,
  };
}

/** Drawn by the Settings page as its notifications section. */
export const notificationsPage = definePage({
  key: "na",
  useState: useNotificationsPageState,
  inputs: notificationsInputs,
  build: buildNotificationSettingsModel,
  screens: [],
  View: null,
});
