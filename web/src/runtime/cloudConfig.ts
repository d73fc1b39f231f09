// Cloud settings of the build. Two profiles: "production" (the factory's cloud
// project, its values supplied at build time) and "local" (the local cloud on
// loopback). Nothing here is a secret that lives in the repository.

export type CloudProfile = "local" | "production";

export interface CloudConfig {
  apiKey: string;
  authDomain: string;
  databaseURL: string;
  projectId: string;
  storageBucket: string;
  messagingSenderId: string;
  appId: string;
}

export interface CloudSettings {
  profile: CloudProfile;
  cloudConfig: CloudConfig;
  /** Base address of the HTTP functions; each endpoint is this + "/" + its name. */
  apiBaseUrl: string;
  /** Realtime-database instance that carries the live feed. */
  liveDbUrl: string;
  /** The local cloud's origin in the local profile, else none. */
  localOrigin: string | null;
}

export type BuildEnv = Record<string, string | boolean | undefined>;

export const DEFAULT_LOCAL_CLOUD_ORIGIN = "http://127.0.0.1:47820";
export const LOCAL_PROJECT_ID = "zuvo-local";
const DEFAULT_FUNCTIONS_REGION = "asia-south2";
const DEFAULT_FUNCTIONS_DOMAIN = "cloudfunctions.net";

declare global {
  var __ZUVO_LOCAL_CLOUD__: string | undefined;
}

function text(env: BuildEnv, name: string, fallback = ""): string {
  const value = env[name];
  return typeof value === "string" && value.trim() !== "" ? value.trim() : fallback;
}

function withoutTrailingSlash(origin: string): string {
  return origin.replace(/\/+$/, "");
}

// The build the local cloud serves itself (`vite build --mode localcloud`) reaches the cloud at
// the origin the page came from, so it works on whatever port the cloud listens.
function servedPageOrigin(env: BuildEnv, pageOrigin: string | undefined): string {
  return text(env, "MODE") === "localcloud" && pageOrigin && /^https?:\/\//.test(pageOrigin)
    ? pageOrigin
    : "";
}

export function resolveCloudSettings(
  env: BuildEnv,
  harnessOrigin?: unknown,
  pageOrigin?: string,
): CloudSettings {
  const profile: CloudProfile =
    text(env, "VITE_ZUVO_CLOUD_PROFILE") === "production" ? "production" : "local";
  if (profile === "local") {
    const override =
      typeof harnessOrigin === "string" && harnessOrigin.trim() !== "" ? harnessOrigin.trim() : "";
    const origin = withoutTrailingSlash(
      override ||
        servedPageOrigin(env, pageOrigin) ||
        text(env, "VITE_ZUVO_LOCAL_CLOUD", DEFAULT_LOCAL_CLOUD_ORIGIN),
    );
    return {
      profile,
      // The local cloud accepts any API key; these identify its one project.
      cloudConfig: {
        apiKey: "zuvo-local-api-key",
        authDomain: new URL(origin).host,
        databaseURL: origin,
        projectId: LOCAL_PROJECT_ID,
        storageBucket: `${LOCAL_PROJECT_ID}.appspot.com`,
        messagingSenderId: "0",
        appId: `1:0:web:${LOCAL_PROJECT_ID}`,
      },
      apiBaseUrl: `${origin}/functions`,
      liveDbUrl: origin,
      localOrigin: origin,
    };
  }
  const projectId = text(env, "VITE_FIREBASE_PROJECT_ID");
  const region = text(env, "VITE_ZUVO_FUNCTIONS_REGION", DEFAULT_FUNCTIONS_REGION);
  const functionsDomain = text(env, "VITE_ZUVO_FUNCTIONS_DOMAIN", DEFAULT_FUNCTIONS_DOMAIN);
  return {
    profile,
    cloudConfig: {
      apiKey: text(env, "VITE_FIREBASE_API_KEY"),
      authDomain: text(env, "VITE_FIREBASE_AUTH_DOMAIN"),
      databaseURL: text(env, "VITE_FIREBASE_DATABASE_URL"),
      projectId,
      storageBucket: text(env, "VITE_FIREBASE_STORAGE_BUCKET"),
      messagingSenderId: text(env, "VITE_FIREBASE_MESSAGING_SENDER_ID"),
      appId: text(env, "VITE_FIREBASE_APP_ID"),
    },
    apiBaseUrl: `https://${region}-${projectId}.${functionsDomain}`,
    liveDbUrl: text(env, "VITE_ZUVO_LIVE_DB_URL"),
    localOrigin: null,
  };
}

export const CLOUD_SETTINGS: CloudSettings = resolveCloudSettings(
  import.meta.env as BuildEnv,
  globalThis.__ZUVO_LOCAL_CLOUD__,
  globalThis.location?.origin,
);
export const cloudConfig: CloudConfig = CLOUD_SETTINGS.cloudConfig;
export const API_BASE_URL: string = CLOUD_SETTINGS.apiBaseUrl;
export const LIVE_DB_URL: string = CLOUD_SETTINGS.liveDbUrl;

export function endpointUrl(name: string): string {
  return `${API_BASE_URL}/${name}`;
}
