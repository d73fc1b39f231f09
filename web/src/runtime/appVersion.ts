const stamped = (import.meta.env as Record<string, unknown>).VITE_ZUVO_APP_VERSION;

/** The product version the build was stamped with (the shell carries the same one). */
export const APP_VERSION =
  typeof stamped === "string" && /^\d+(\.\d+)*$/.test(stamped) ? stamped : "0.0.0";

const revision = (import.meta.env as Record<string, unknown>).VITE_ZUVO_BUILD_REVISION;

/** The commit the build was made from; a build without one says so rather than inventing one. */
export const BUILD_REVISION =
  typeof revision === "string" && /^[0-9a-f]{40}$/i.test(revision.trim())
    ? revision.trim().toLowerCase()
    : "unknown";
