import { invoke, isDesktopShell } from "./shell";

type Env = Record<string, string | boolean | undefined>;
const env = import.meta.env as Env;

function setting(name: string, fallback: string): string {
  const value = env[name];
  return typeof value === "string" && value.trim() !== ""
    ? value.trim().replace(/\/+$/, "")
    : fallback;
}

// Build settings: the same values feed the shell's opener patterns.
export const WEB_APP_ORIGIN = setting("VITE_ZUVO_WEB_APP_ORIGIN", "https://dashboard.zuvo.example");
export const PRIVACY_URL = `${WEB_APP_ORIGIN}/privacy`;
export const DATA_REQUESTS_URL = `${PRIVACY_URL}#your-data-and-requests`;
export const TERMS_URL = `${WEB_APP_ORIGIN}/terms`;
export const SUPPORT_PAGE_URL = `${WEB_APP_ORIGIN}/support`;
export const SUPPORT_EMAIL = setting("VITE_ZUVO_SUPPORT_EMAIL", "support@zuvo.example");
export const SUPPORT_MAILTO_URL = `mailto:${SUPPORT_EMAIL}?subject=${encodeURIComponent("Zuvo Vizedov Arozov support")}`;
export const SUPPORT_CHAT_URL = setting("VITE_ZUVO_SUPPORT_CHAT_URL", "https://wa.me/919800000000");
export const SUPPORT_PHONE_TEXT = setting("VITE_ZUVO_SUPPORT_PHONE", "+91 98000 00000");
export const COMPANY_NAME = setting("VITE_ZUVO_COMPANY_NAME", "Zuvo Control Systems");
export const MAKER_WEB_ADDRESS = setting("VITE_ZUVO_MAKER_WEB_ADDRESS", "zuvo.example");
export const EMAIL_PLACEHOLDER = setting("VITE_ZUVO_EMAIL_PLACEHOLDER", "you@yourfactory.com");

const ALLOWED_URLS: readonly string[] = [
  PRIVACY_URL,
  DATA_REQUESTS_URL,
  TERMS_URL,
  SUPPORT_PAGE_URL,
  SUPPORT_MAILTO_URL,
  SUPPORT_CHAT_URL,
];

function isWebAddress(address: string): boolean {
  try {
    const { protocol } = new URL(address);
    return protocol === "http:" || protocol === "https:";
  } catch {
    return false;
  }
}

async function open(address: string): Promise<boolean> {
  if (isDesktopShell()) {
    try {
      await invoke("plugin:opener|open_url", { url: address });
      return true;
    } catch {
      // Fall back to the web view's own way below.
    }
  }
  try {
    // With these features a browser answers null even when the page opened, so only a refusal that
    // throws counts as a failure; an engine that still hands back the window gets its opener cut.
    const opened = window.open(address, "_blank", "noopener,noreferrer");
    if (opened) opened.opener = null;
    return true;
  } catch {
    return false;
  }
}

/** Opens any http(s) address outside the app; never throws. */
export async function openExternalUrl(address: string): Promise<boolean> {
  return isWebAddress(address) ? open(address) : false;
}

/** Opens one of the app's own outside links (privacy, terms, support), the mail link included. */
export async function openAllowedUrl(address: string): Promise<boolean> {
  return ALLOWED_URLS.includes(address) ? open(address) : false;
}
