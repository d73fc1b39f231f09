import { CLOUD_SETTINGS, type CloudSettings } from "../runtime/cloudConfig";
import { WEB_APP_ORIGIN } from "../runtime/externalLinks";

/**
 * Where the web application's passkey page lives. In the local profile that is the local cloud on
 * the host "localhost" over http: browsers treat it as a secure context, and unlike an IP address
 * a relying-party id can name it. Production keeps the web app's own https address.
 */
export function passkeyPageOrigin(
  settings: Pick<CloudSettings, "profile" | "localOrigin"> = CLOUD_SETTINGS,
  webAppOrigin: string = WEB_APP_ORIGIN,
): string {
  if (settings.profile !== "local" || !settings.localOrigin) return webAppOrigin;
  try {
    const { port } = new URL(settings.localOrigin);
    return port ? `http://localhost:${port}` : "http://localhost";
  } catch {
    return webAppOrigin;
  }
}

/** A hand-off address for adding or using a passkey on the web app's own host, and nowhere else. */
export function isPasskeyHandoffUrl(
  address: string,
  pageOrigin: string = passkeyPageOrigin(),
): boolean {
  let url: URL;
  let expected: URL;
  try {
    url = new URL(address);
    expected = new URL(pageOrigin);
  } catch {
    return false;
  }
  const secure =
    expected.protocol === "https:" ||
    (expected.protocol === "http:" && expected.hostname === "localhost");
  return (
    secure &&
    url.protocol === expected.protocol &&
    url.host === expected.host &&
    url.pathname === "/passkey.html" &&
    /^#h=[0-9a-f]{32}$/.test(url.hash)
  );
}
