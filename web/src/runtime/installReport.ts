import { doc, serverTimestamp, setDoc } from "firebase/firestore";
import { cloudHandles } from "./cloud";
import { APP_VERSION } from "./appVersion";
import { desktopPlatform, type DesktopPlatform } from "./platform";
import { readStoredText, writeStoredText } from "./storage";

export const INSTALL_REPORT_INTERVAL_MS = 60 * 60_000;
const INSTALL_ID_KEY = "zuvo.install-id";
const INSTALL_REPORTED_KEY = "zuvo.install-reported";
const INSTALL_ID_FORM = /^[A-Za-z0-9_-]{8,64}$/;

const reportedKeys = new Set<string>();
const reportingKeys = new Set<string>();
let pageInstallId: string | null = null;

function newInstallId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") {
    return crypto.randomUUID().replace(/-/g, "");
  }
  let hex = "";
  for (let i = 0; i < 32; i += 1) hex += Math.floor(Math.random() * 16).toString(16);
  return hex;
}

export function installId(): string {
  if (pageInstallId) return pageInstallId;
  const stored = readStoredText(INSTALL_ID_KEY);
  pageInstallId = stored !== null && INSTALL_ID_FORM.test(stored) ? stored : newInstallId();
  if (pageInstallId !== stored) writeStoredText(INSTALL_ID_KEY, pageInstallId);
  return pageInstallId;
}

async function writeInstallDocument(
  uid: string,
  id: string,
  platform: DesktopPlatform,
): Promise<void> {
  // Written whole, not merged: the document holds exactly these three fields.
  await setDoc(doc(cloudHandles.db, "users", uid, "app_installs", id), {
    version: APP_VERSION,
    platform,
    last_seen: serverTimestamp(),
  });
}

/** Reports this installation at most once per user, version and UTC day; answers whether it wrote. */
export async function reportInstall(uid: string, now: Date = new Date()): Promise<boolean> {
  const platform = desktopPlatform();
  if (!platform || !uid) return false;
  const key = `${uid}|${APP_VERSION}|${now.toISOString().slice(0, 10)}`;
  if (
    reportedKeys.has(key) ||
    reportingKeys.has(key) ||
    readStoredText(INSTALL_REPORTED_KEY) === key
  )
    return false;
  reportingKeys.add(key);
  try {
    await writeInstallDocument(uid, installId(), platform);
  } catch {
    return false;
  } finally {
    reportingKeys.delete(key);
  }
  reportedKeys.add(key);
  writeStoredText(INSTALL_REPORTED_KEY, key);
  return true;
}
