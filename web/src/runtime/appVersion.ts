export const APP_VERSION = "1.0.6";

const revision = (import.meta.env as Record<string, unknown>).VITE_ZUVO_BUILD_REVISION;

/** The commit the build was made from; a build without one says so rather than inventing one. */
export const BUILD_REVISION =
  typeof revision === "string" && /^[0-9a-f]{40}$/i.test(revision.trim())
    ? revision.trim().toLowerCase()
    : "unknown";
