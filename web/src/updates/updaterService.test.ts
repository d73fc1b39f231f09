import { describe, expect, it, vi } from "vitest";
import {
  classifyUpdaterError,
  createUpdaterService,
  downloadUrlOf,
  probeUpdateDownload,
  type DownloadEvent,
  type FeedUpdate,
  type UpdaterBinding,
} from "./updaterService";

describe("classifyUpdaterError", () => {
  it.each([
    ["The command plugin:updater|check was not found.", "absent"],
    ["Unknown command updater", "absent"],
    ["updater.check not allowed on window main", "absent"],
    ["The command plugin:updater|check is not allowed for this page.", "absent"],
    ["Could not reach the update server: network is down", "offline"],
    ["DNS lookup failed", "offline"],
    ["Failed to fetch", "offline"],
    ["The connection was reset", "offline"],
    ["Operation timed out", "offline"],
    ["The update's signature does not match, so it was not kept.", "error"],
    [null, "error"],
    [new Error("Host unreachable"), "offline"],
    [{ code: 7 }, "error"],
  ])("sorts %j as %s", (failure, kind) => {
    expect(classifyUpdaterError(failure)).toBe(kind);
  });
});

describe("downloadUrlOf", () => {
  it("takes the first https package, or the local cloud's own", () => {
    const feed = {
      platforms: {
        a: { url: "http://elsewhere.example/p" },
        b: { url: "https://updates.example/p" },
      },
    };
    expect(downloadUrlOf(feed)).toBe("https://updates.example/p");
    expect(
      downloadUrlOf(
        { platforms: { a: { url: "http://127.0.0.1:1/_local/updates/p" } } },
        "http://127.0.0.1:1",
      ),
    ).toBe("http://127.0.0.1:1/_local/updates/p");
    expect(downloadUrlOf({ platforms: { a: { url: "http://x/p" } } })).toBeNull();
    expect(downloadUrlOf("not a feed")).toBeNull();
  });
});

function fakeBinding() {
  let finish: (() => void) | null = null;
  let emit: ((event: DownloadEvent) => void) | null = null;
  const binding = {
    check: vi.fn(async (): Promise<FeedUpdate | null> => ({
      rid: 1,
      version: "1.0.7",
      body: " Notes. ",
      rawJson: {},
    })),
    download: vi.fn(
      (_rid: number, onEvent: (event: DownloadEvent) => void) =>
        new Promise<void>((resolve) => {
          emit = onEvent;
          finish = resolve;
        }),
    ),
    install: vi.fn(async () => {}),
    close: vi.fn(async () => {}),
    restart: vi.fn(async () => {}),
  } satisfies UpdaterBinding;
  return { binding, finish: () => finish?.(), emit: (e: DownloadEvent) => emit?.(e) };
}

const receiver = () => ({ onStarted: vi.fn(), onChunk: vi.fn(), onFinished: vi.fn() });

describe("the updater service", () => {
  it("answers a check during a download from the held update, and joins a second download", async () => {
    const fake = fakeBinding();
    const service = createUpdaterService({
      loadBinding: async () => fake.binding,
      online: () => true,
    });
    expect(await service.checkForAppUpdate()).toEqual({
      status: "update",
      update: { version: "1.0.7", notes: "Notes.", downloadUrl: null },
    });
    const first = receiver();
    const second = receiver();
    const one = service.downloadAppUpdate(first);
    await vi.waitFor(() => expect(fake.binding.download).toHaveBeenCalled());
    const two = service.downloadAppUpdate(second);
    expect(await service.checkForAppUpdate()).toMatchObject({ status: "update" });
    expect(fake.binding.check).toHaveBeenCalledTimes(1);
    fake.emit({ event: "Progress", chunkLength: 10 });
    expect(second.onChunk).toHaveBeenCalledWith(10);
    expect(first.onChunk).not.toHaveBeenCalled();
    fake.finish();
    expect(await one).toEqual({ status: "ok" });
    expect(await two).toEqual({ status: "ok" });
    expect(fake.binding.download).toHaveBeenCalledTimes(1);
  });

  it("releases the held update a new check replaces, but not the downloaded one", async () => {
    const fake = fakeBinding();
    const service = createUpdaterService({
      loadBinding: async () => fake.binding,
      online: () => true,
    });
    await service.checkForAppUpdate();
    fake.binding.check.mockResolvedValueOnce({ rid: 2, version: "1.0.8", body: "", rawJson: {} });
    await service.checkForAppUpdate();
    expect(fake.binding.close).toHaveBeenCalledWith(1);
    const done = service.downloadAppUpdate(receiver());
    await vi.waitFor(() => expect(fake.binding.download).toHaveBeenCalled());
    fake.finish();
    await done;
    fake.binding.check.mockResolvedValueOnce(null);
    expect(await service.checkForAppUpdate()).toEqual({ status: "none" });
    expect(fake.binding.close).not.toHaveBeenCalledWith(2);
    expect(await service.installAppUpdate()).toEqual({ ok: true });
    expect(fake.binding.install).toHaveBeenCalledWith(2);
  });

  it.each([
    ["The update's signature does not match, so it was not kept.", "signature"],
    ["The download was cut short or corrupt, so it was not kept.", "signature"],
    ["There is not enough space on this computer for the update.", "space"],
    ["write failed: ENOSPC", "space"],
    ["The connection to the update server dropped.", "offline"],
    ["The update server answered with status 500, so nothing was downloaded.", "error"],
  ])("sorts the download failure %j as %s", async (message, status) => {
    const fake = fakeBinding();
    fake.binding.download.mockRejectedValueOnce(message);
    const service = createUpdaterService({
      loadBinding: async () => fake.binding,
      online: () => true,
    });
    await service.checkForAppUpdate();
    expect(await service.downloadAppUpdate(receiver())).toEqual({ status, message });
  });

  it("says what is missing without a held update, offline or without a service", async () => {
    const fake = fakeBinding();
    let online = true;
    const service = createUpdaterService({
      loadBinding: async () => fake.binding,
      online: () => online,
    });
    expect(await service.downloadAppUpdate(receiver())).toEqual({
      status: "error",
      message: "There is nothing waiting to download.",
    });
    expect(await service.installAppUpdate()).toEqual({
      ok: false,
      message: "There is nothing waiting to install.",
    });
    online = false;
    expect(await service.checkForAppUpdate()).toEqual({ status: "offline" });
    const none = createUpdaterService({ loadBinding: async () => null });
    expect(await none.checkForAppUpdate()).toEqual({ status: "absent" });
  });
});

describe("probeUpdateDownload", () => {
  it("reads the size from HEAD and the rate from a 206 of the first 512 KiB", async () => {
    let clock = 0;
    const fetcher = vi.fn(async (_url: string, init?: RequestInit) => {
      if (init?.method === "HEAD")
        return new Response(null, { headers: { "content-length": "2048" } });
      clock += 500;
      return new Response(new Uint8Array(1000), { status: 206 });
    });
    const result = await probeUpdateDownload(
      "https://u/p",
      true,
      fetcher as typeof fetch,
      () => clock,
    );
    expect(result).toEqual({ totalBytes: 2048, bytesPerSecond: 2000 });
    expect(fetcher.mock.calls[1][1]).toMatchObject({ headers: { Range: "bytes=0-524287" } });
  });

  it("leaves the values unknown for a full answer, a bad length or a failure", async () => {
    const full = vi.fn(async (_url: string, init?: RequestInit) =>
      init?.method === "HEAD"
        ? new Response(null, { headers: { "content-length": "nope" } })
        : new Response("whole", { status: 200 }),
    );
    expect(await probeUpdateDownload("https://u/p", true, full as typeof fetch)).toEqual({
      totalBytes: null,
      bytesPerSecond: null,
    });
    const failing = vi.fn(async () => {
      throw new TypeError("Failed to fetch");
    });
    expect(await probeUpdateDownload("https://u/p", true, failing as typeof fetch)).toEqual({
      totalBytes: null,
      bytesPerSecond: null,
    });
  });
});
