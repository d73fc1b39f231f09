import { WEB_APP_ORIGIN } from "../runtime/externalLinks";

/** A hand-off address for adding or using a passkey on the web app's own host, and nowhere else. */
export function isPasskeyHandoffUrl(
  address: string,
  webAppOrigin: string = WEB_APP_ORIGIN,
): boolean {
  let url: URL;
  let expectedHost: string;
  try {
    url = new URL(address);
    expectedHost = new URL(webAppOrigin).host;
  } catch {
    return false;
  }
  return (
    url.protocol === "https:" &&
    url.host === expectedHost &&
    url.pathname === "/passkey.html" &&
    /^#h=[0-9a-f]{32}$/.test(url.hash)
  );
}
