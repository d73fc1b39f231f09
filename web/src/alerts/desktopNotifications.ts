// The desktop shell's notification commands behind calls that never throw.
import { invoke, isDesktopShell } from "../runtime/shell";
import type { SendOutcome } from "./notificationLedger";

const COMMAND = "plugin:notification|";

/** The service exists only inside the desktop shell. */
export const notificationsAvailable = (): boolean => isDesktopShell();

/** Whether the system lets this app notify; null when that cannot be told. */
export async function notificationPermission(): Promise<boolean | null> {
  if (!notificationsAvailable()) return null;
  try {
    return (await invoke<unknown>(`${COMMAND}is_permission_granted`)) === true;
  } catch {
    return null;
  }
}

/** True when granted (asking once when it is not yet), false when refused, null when unknown. */
export async function ensurePermission(): Promise<boolean | null> {
  const granted = await notificationPermission();
  if (granted !== false) return granted;
  return requestNotificationPermission();
}

export async function requestNotificationPermission(): Promise<boolean | null> {
  if (!notificationsAvailable()) return null;
  try {
    return (await invoke<unknown>(`${COMMAND}request_permission`)) === "granted";
  } catch {
    return null;
  }
}

export async function sendDesktopNotification(item: {
  title: string;
  body: string;
}): Promise<SendOutcome> {
  if ((await ensurePermission()) !== true) return "pre_send";
  try {
    await invoke(`${COMMAND}notify`, { title: item.title, body: item.body });
    return "accepted";
  } catch {
    return "uncertain";
  }
}

export async function notifyDesktop(title: string, body: string): Promise<boolean> {
  return (await sendDesktopNotification({ title, body })) === "accepted";
}
