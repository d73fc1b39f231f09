import { APP_VERSION } from "../runtime/appVersion";
import { isDesktopShell } from "../runtime/shell";
import { readStoredText, writeStoredText } from "../runtime/storage";

export const SIGN_IN_DEVICE_KEY = "zuvo.signInDevice.v1";
const DEVICE_ID_FORM = /^[A-Za-z0-9_-]{16,64}$/;

export interface SignInDevice {
  id: string;
  kind: "desktop" | "web";
  os: "ios" | "mac" | "android" | "windows" | "linux" | "other";
  browser?: "edge" | "firefox" | "chrome" | "safari" | "other";
  app_version: string;
}

let pageDeviceId: string | null = null;

function newDeviceId(): string {
  const bytes = new Uint8Array(18);
  crypto.getRandomValues(bytes);
  return btoa(String.fromCharCode(...bytes))
    .replace(/\+/g, "-")
    .replace(/\//g, "_")
    .replace(/=+$/, "");
}

function deviceId(): string {
  const stored = readStoredText(SIGN_IN_DEVICE_KEY);
  if (stored !== null && DEVICE_ID_FORM.test(stored)) return stored;
  const id = newDeviceId();
  if (writeStoredText(SIGN_IN_DEVICE_KEY, id)) return id;
  // Storage refused: one id for the rest of this page.
  pageDeviceId ??= id;
  return pageDeviceId;
}

export function deviceOs(agent: string, touchPoints: number): SignInDevice["os"] {
  if (/iPhone|iPad|iPod/.test(agent)) return "ios";
  if (/Macintosh|Mac OS X/.test(agent)) return touchPoints > 1 ? "ios" : "mac";
  if (/Android/.test(agent)) return "android";
  if (/Windows/.test(agent)) return "windows";
  if (/Linux|X11|CrOS/.test(agent)) return "linux";
  return "other";
}

export function deviceBrowser(agent: string): NonNullable<SignInDevice["browser"]> {
  if (/Edge\/|Edg\/|EdgA\/|EdgiOS\//.test(agent)) return "edge";
  if (/Firefox\/|FxiOS\//.test(agent)) return "firefox";
  if (/Chrome\/|CriOS\//.test(agent)) return "chrome";
  if (/Safari\//.test(agent)) return "safari";
  return "other";
}

/** The device record that device-bound account actions carry. */
export function signInDevice(): SignInDevice {
  const agent = navigator.userAgent;
  const os = deviceOs(agent, navigator.maxTouchPoints ?? 0);
  const id = deviceId();
  if (isDesktopShell()) return { id, kind: "desktop", os, app_version: APP_VERSION };
  return { id, kind: "web", os, browser: deviceBrowser(agent), app_version: APP_VERSION };
}
