// The shell's update service as the page reaches it through the bridge.
import { CLOUD_SETTINGS } from "../runtime/cloudConfig";
import { invoke, isDesktopShell, listen } from "../runtime/shell";
import {
  createUpdaterService,
  type DownloadEvent,
  type FeedUpdate,
  type UpdaterBinding,
} from "./updaterService";

interface DownloadEventPayload {
  rid: number;
  event: string;
  data?: { contentLength?: number | null; chunkLength?: number } | null;
}

function toEvent(payload: DownloadEventPayload): DownloadEvent | null {
  if (payload.event === "Started")
    return { event: "Started", contentLength: payload.data?.contentLength ?? null };
  if (payload.event === "Progress")
    return { event: "Progress", chunkLength: payload.data?.chunkLength ?? 0 };
  if (payload.event === "Finished") return { event: "Finished" };
  return null;
}

const shellBinding: UpdaterBinding = {
  check: () => invoke<FeedUpdate | null>("plugin:updater|check"),
  async download(rid, onEvent) {
    const stop = await listen<DownloadEventPayload>("updater://download", ({ payload }) => {
      const event = payload?.rid === rid ? toEvent(payload) : null;
      if (event) onEvent(event);
    });
    try {
      await invoke("plugin:updater|download", { rid });
    } finally {
      stop();
    }
  },
  install: async (rid) => void (await invoke("plugin:updater|install", { rid })),
  close: async (rid) => void (await invoke("plugin:resources|close", { rid })),
  restart: async () => void (await invoke("plugin:process|restart")),
};

export const shellUpdaterService = createUpdaterService({
  loadBinding: async () => (isDesktopShell() ? shellBinding : null),
  localOrigin: CLOUD_SETTINGS.localOrigin,
});

/** Tells the tray which version waits, or that none does; failures are ignored. */
export function setUpdateAvailable(version: string | null): void {
  if (!isDesktopShell()) return;
  invoke("set_update_available", { version }).catch(() => {});
}

/** Brings the main window forward for the menu's update commands; failures are ignored. */
export function bringWindowForward(): void {
  if (!isDesktopShell()) return;
  for (const name of ["unminimize", "show", "set_focus"])
    invoke(`plugin:window|${name}`).catch(() => {});
}
