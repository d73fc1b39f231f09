// The notification settings model's inputs: a Windows desktop app allowed to pop up, with the
// default preferences after `change`, every handler a spy.
import { vi } from "vitest";
import type { NotificationSettingsInputs } from "../screens/settings/notifications/notificationSettingsModel";
import { defaultNotifyPrefs, type NotifyPrefs } from "../alerts/notifyPrefs";

export function notificationSettingsInputs(
  change: (prefs: NotifyPrefs) => void = () => {},
  fields: Partial<NotificationSettingsInputs> = {},
): NotificationSettingsInputs {
  const notify = defaultNotifyPrefs();
  change(notify);
  return {
    notify,
    native: true,
    platform: "windows",
    supported: true,
    permission: true,
    windowHidden: true,
    carouselStep: 0,
    localHHMM: "10:00",
    inbox: {},
    onSetKind: vi.fn(),
    onSetInboxKind: vi.fn(),
    onUpdateNotify: vi.fn(),
    onUpdateQuiet: vi.fn(),
    onSetFloorLimit: vi.fn(),
    onToggleInbox: vi.fn(),
    openTimePrompt: vi.fn(),
    onSendTest: vi.fn(),
    ...fields,
  };
}
