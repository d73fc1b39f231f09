import { describe, expect, it } from "vitest";
import { resolveCloudSettings } from "./cloudConfig";
import { createCloudHandles } from "./cloud";

describe("resolveCloudSettings", () => {
  const production = {
    VITE_ZUVO_CLOUD_PROFILE: "production",
    VITE_FIREBASE_PROJECT_ID: "factory-prod",
    VITE_FIREBASE_API_KEY: "k".repeat(39),
    VITE_ZUVO_LIVE_DB_URL: "https://factory-live.asia-southeast1.firebasedatabase.app",
  };

  it.each([
    ["no settings", {}, undefined, "http://127.0.0.1:47820"],
    [
      "a build origin",
      { VITE_ZUVO_LOCAL_CLOUD: "http://127.0.0.1:5000/" },
      undefined,
      "http://127.0.0.1:5000",
    ],
    [
      "a harness origin over the build one",
      { VITE_ZUVO_LOCAL_CLOUD: "http://127.0.0.1:5000" },
      "http://127.0.0.1:6111",
      "http://127.0.0.1:6111",
    ],
    ["an empty harness origin", {}, "", "http://127.0.0.1:47820"],
    [
      "the served build on another port",
      { MODE: "localcloud", VITE_ZUVO_LOCAL_CLOUD: "http://127.0.0.1:5000" },
      undefined,
      "http://localhost:47901",
    ],
    [
      "the served build and a harness origin",
      { MODE: "localcloud" },
      "http://127.0.0.1:6111",
      "http://127.0.0.1:6111",
    ],
    [
      "the desktop build opened from elsewhere",
      { MODE: "production" },
      undefined,
      "http://127.0.0.1:47820",
    ],
  ])("local profile with %s", (_name, env, harness, origin) => {
    const s = resolveCloudSettings(env, harness, "http://localhost:47901");
    expect(s.profile).toBe("local");
    expect(s.localOrigin).toBe(origin);
    expect(s.apiBaseUrl).toBe(`${origin}/functions`);
    expect(s.liveDbUrl).toBe(origin);
    expect(s.cloudConfig.projectId).toBe("zuvo-local");
  });

  it.each(["null", "app://localhost", undefined])(
    "the served build opened at %s keeps the configured origin",
    (page) => {
      expect(resolveCloudSettings({ MODE: "localcloud" }, undefined, page).localOrigin).toBe(
        "http://127.0.0.1:47820",
      );
    },
  );

  it("production profile uses the project's functions host and never the local origin", () => {
    const s = resolveCloudSettings(production, "http://127.0.0.1:6111");
    expect(s.profile).toBe("production");
    expect(s.localOrigin).toBeNull();
    expect(s.apiBaseUrl).toBe("https://asia-south2-factory-prod.cloudfunctions.net");
    expect(s.liveDbUrl).toBe(production.VITE_ZUVO_LIVE_DB_URL);
    expect(JSON.stringify(s)).not.toContain("127.0.0.1");
  });

  it.each([
    ["local", resolveCloudSettings({}, "http://127.0.0.1:47999")],
    ["production", resolveCloudSettings(production)],
  ])("the %s handles start", (name, settings) => {
    const handles = createCloudHandles(settings, `test-${name}`);
    expect(handles.app.options.projectId).toBe(settings.cloudConfig.projectId);
    expect(handles.auth.currentUser).toBeNull();
    expect(handles.db.app).toBe(handles.app);
    expect(handles.rtdb.app).toBe(handles.app);
  });
});
