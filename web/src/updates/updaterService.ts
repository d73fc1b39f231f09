// The page's wrappers over the shell's update service: one held update, one download or install
// talking to it at a time, and every failure sorted into what the page can say about it.
import { NOTHING_TO_DOWNLOAD, NOTHING_TO_INSTALL } from "./updateTexts";

export interface OfferedUpdate {
  version: string;
  notes: string;
  downloadUrl: string | null;
}

/** The service's answer to a check: a held update, named by its resource id. */
export interface FeedUpdate {
  rid: number;
  version: string;
  body?: string | null;
  rawJson?: unknown;
}

export type DownloadEvent =
  | { event: "Started"; contentLength: number | null }
  | { event: "Progress"; chunkLength: number }
  | { event: "Finished" };

export interface UpdaterBinding {
  check(): Promise<FeedUpdate | null>;
  download(rid: number, onEvent: (event: DownloadEvent) => void): Promise<void>;
  install(rid: number): Promise<void>;
  /** Releases a held update and whatever it downloaded. */
  close(rid: number): Promise<void>;
  restart(): Promise<void>;
}

export type ErrorClass = "absent" | "offline" | "error";

export function failureText(failure: unknown): string {
  if (failure == null) return "Something went wrong.";
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

const ABSENT_WORDS = ["unknown command", "not allowed on window", "updater.check"];
const OFFLINE_WORDS = [
  "network",
  "dns",
  "error sending request",
  "failed to fetch",
  "connection",
  "timed out",
  "timeout",
  "unreachable",
];
// The bridge's refusal of a command or plugin of the updater that this shell lacks or forbids.
const UPDATER_REFUSED =
  /(?:command|plugin)\s+\S*updater\S*\s+(?:(?:was\s+)?not found|is not allowed)/;

export function classifyUpdaterError(failure: unknown): ErrorClass {
  const text = failureText(failure).toLowerCase();
  if (ABSENT_WORDS.some((word) => text.includes(word)) || UPDATER_REFUSED.test(text))
    return "absent";
  if (OFFLINE_WORDS.some((word) => text.includes(word))) return "offline";
  return "error";
}

export type CheckResult =
  | { status: "absent" | "offline" | "none" }
  | { status: "update"; update: OfferedUpdate }
  | { status: "error"; message: string };

export type DownloadResult =
  { status: "ok" } | { status: "signature" | "space" | "offline" | "error"; message?: string };

export type InstallResult = { ok: true } | { ok: false; message: string };

export interface DownloadReceiver {
  onStarted(contentLength: number | null): void;
  onChunk(length: number): void;
  onFinished(): void;
}

function platformUrls(rawJson: unknown): string[] {
  if (typeof rawJson !== "object" || rawJson === null) return [];
  const platforms = (rawJson as { platforms?: unknown }).platforms;
  if (typeof platforms !== "object" || platforms === null) return [];
  return Object.values(platforms).flatMap((entry) => {
    const url = (entry as { url?: unknown } | null)?.url;
    return typeof url === "string" ? [url] : [];
  });
}

/** The first package address the page may probe: https, or the local cloud's own origin. */
export function downloadUrlOf(rawJson: unknown, localOrigin?: string | null): string | null {
  return (
    platformUrls(rawJson).find(
      (url) => url.startsWith("https://") || (!!localOrigin && url.startsWith(`${localOrigin}/`)),
    ) ?? null
  );
}

interface Held {
  rid: number;
  update: OfferedUpdate;
}

export interface UpdaterServiceOptions {
  /** Loads the service's bindings; none means this app has no update service. */
  loadBinding: () => Promise<UpdaterBinding | null>;
  online?: () => boolean;
  localOrigin?: string | null;
}

export interface UpdaterService {
  checkForAppUpdate(): Promise<CheckResult>;
  downloadAppUpdate(receiver: DownloadReceiver): Promise<DownloadResult>;
  installAppUpdate(): Promise<InstallResult>;
  restart(): Promise<void>;
}

function downloadFailure(failure: unknown): DownloadResult {
  const message = failureText(failure);
  if (/signature|corrupt|verif/i.test(message)) return { status: "signature", message };
  if (/space|ENOSPC|disk full/i.test(message)) return { status: "space", message };
  if (classifyUpdaterError(failure) === "offline") return { status: "offline", message };
  return { status: "error", message };
}

export function createUpdaterService(options: UpdaterServiceOptions): UpdaterService {
  const online = options.online ?? (() => navigator.onLine !== false);
  let binding: Promise<UpdaterBinding | null> | null = null;
  let held: Held | null = null;
  let downloaded: Held | null = null;
  let download: { rid: number; receiver: DownloadReceiver; done: Promise<DownloadResult> } | null =
    null;
  let installing = false;

  const bind = () => {
    binding ??= options.loadBinding().catch(() => null);
    return binding;
  };
  const release = (service: UpdaterBinding, old: Held | null) => {
    if (old && old.rid !== downloaded?.rid) service.close(old.rid).catch(() => {});
  };

  async function checkForAppUpdate(): Promise<CheckResult> {
    const service = await bind();
    if (!service) return { status: "absent" };
    if (!online()) return { status: "offline" };
    if (download || installing)
      return held ? { status: "update", update: held.update } : { status: "none" };
    try {
      const answer = await service.check();
      release(service, held);
      held = null;
      if (!answer) return { status: "none" };
      const update: OfferedUpdate = {
        version: answer.version,
        notes: (answer.body ?? "").trim(),
        downloadUrl: downloadUrlOf(answer.rawJson, options.localOrigin),
      };
      held = { rid: answer.rid, update };
      return { status: "update", update };
    } catch (failure) {
      const kind = classifyUpdaterError(failure);
      return kind === "error"
        ? { status: "error", message: failureText(failure) }
        : { status: kind };
    }
  }

  async function downloadAppUpdate(receiver: DownloadReceiver): Promise<DownloadResult> {
    const service = await bind();
    const target = held;
    if (!service || !target) return { status: "error", message: NOTHING_TO_DOWNLOAD };
    if (download?.rid === target.rid) {
      download.receiver = receiver;
      return download.done;
    }
    const current = {
      rid: target.rid,
      receiver,
      done: Promise.resolve<DownloadResult>({ status: "ok" }),
    };
    current.done = service
      .download(target.rid, (event) => {
        if (event.event === "Started") current.receiver.onStarted(event.contentLength);
        else if (event.event === "Progress") current.receiver.onChunk(event.chunkLength);
        else current.receiver.onFinished();
      })
      .then((): DownloadResult => {
        const before = downloaded;
        downloaded = target;
        if (before && before.rid !== target.rid && before.rid !== held?.rid)
          service.close(before.rid).catch(() => {});
        return { status: "ok" };
      }, downloadFailure)
      .finally(() => {
        if (download === current) download = null;
      });
    download = current;
    return current.done;
  }

  async function installAppUpdate(): Promise<InstallResult> {
    const service = await bind();
    const target = downloaded ?? held;
    if (!service || !target) return { ok: false, message: NOTHING_TO_INSTALL };
    installing = true;
    try {
      await service.install(target.rid);
      return { ok: true };
    } catch (failure) {
      return { ok: false, message: failureText(failure) };
    } finally {
      installing = false;
    }
  }

  async function restart(): Promise<void> {
    const service = await bind();
    await service?.restart().catch(() => {});
  }

  return { checkForAppUpdate, downloadAppUpdate, installAppUpdate, restart };
}

export interface ProbeResult {
  totalBytes: number | null;
  bytesPerSecond: number | null;
}

const RATE_SAMPLE_BYTES = 512 * 1024;

/** The package's size from a HEAD, and when asked its download rate from its first 512 KiB. */
export async function probeUpdateDownload(
  url: string,
  measureRate: boolean,
  fetcher: typeof fetch = fetch,
  now: () => number = () => performance.now(),
): Promise<ProbeResult> {
  const result: ProbeResult = { totalBytes: null, bytesPerSecond: null };
  try {
    const head = await fetcher(url, { method: "HEAD", cache: "no-store" });
    const length = Number(head.headers.get("content-length"));
    if (Number.isFinite(length) && length > 0) result.totalBytes = length;
  } catch {
    // no size: the offer says it is unknown
  }
  if (!measureRate) return result;
  try {
    const started = now();
    const answer = await fetcher(url, {
      cache: "no-store",
      headers: { Range: `bytes=0-${RATE_SAMPLE_BYTES - 1}` },
    });
    if (answer.status !== 206) {
      await answer.body?.cancel().catch(() => {});
      return result;
    }
    const bytes = (await answer.arrayBuffer()).byteLength;
    const seconds = (now() - started) / 1000;
    if (seconds > 0.05 && bytes > 0) result.bytesPerSecond = bytes / seconds;
  } catch {
    // no rate: the stored one or the default wording stands
  }
  return result;
}
