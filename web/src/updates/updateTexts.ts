// Every sentence the updater shows, and the size and time wordings of a download.

export interface UpdateProduct {
  name: string;
  version: string;
  keepCurrent: string;
  reinstall: string;
  retry: string;
}

export type UpdatePhase =
  "idle" | "available" | "downloading" | "verifying" | "installing" | "closing" | "ready" | "error";

export const BUSY_PHASES: readonly UpdatePhase[] = [
  "downloading",
  "verifying",
  "installing",
  "closing",
];

export const isBusyPhase = (phase: UpdatePhase): boolean => BUSY_PHASES.includes(phase);

export const PHASE_LABELS: Partial<Record<UpdatePhase, string>> = {
  downloading: "Downloading",
  verifying: "Checking it is genuine",
  installing: "Installing",
  closing: "Closing to finish",
  ready: "Ready to restart",
};

export const PHASE_NOTES: Partial<Record<UpdatePhase, string>> = {
  verifying: "Making sure this came from Zuvo",
  installing: "This cannot be interrupted",
  closing: "Zuvo will close for a few seconds and reopen on the new version",
};

export const NO_NOTES = "No notes were published for this version.";
export const NOTHING_TO_DOWNLOAD = "There is nothing waiting to download.";
export const NOTHING_TO_INSTALL = "There is nothing waiting to install.";
export const UP_TO_DATE_TITLE = "You are up to date";
export const WORKING_OUT = "Working out how long this will take";

const MB = 1_048_576;

/** One decimal, a trailing ".0" dropped. */
function oneDecimal(value: number): string {
  return value.toFixed(1).replace(/\.0$/, "");
}

export function sizeText(bytes: number | null | undefined): string | null {
  if (bytes == null || !Number.isFinite(bytes) || bytes <= 0) return null;
  const mb = bytes / MB;
  if (mb >= 1000) return `${oneDecimal(mb / 1024)} GB`;
  if (mb >= 1) return `${oneDecimal(mb)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

const toFive = (seconds: number) => Math.round(seconds / 5) * 5;

/** How long a download of `bytes` takes at `bytesPerSecond`, for the offer. */
export function downloadTimeText(
  bytes: number | null | undefined,
  bytesPerSecond: number | null | undefined,
): string {
  const seconds = bytes != null && bytesPerSecond ? bytes / bytesPerSecond : NaN;
  if (!Number.isFinite(seconds) || seconds <= 0) return "about a minute";
  if (seconds < 8) return "a few seconds";
  if (seconds < 60) return `about ${toFive(seconds)} seconds`;
  const minutes = Math.round(seconds / 60);
  return minutes <= 1 ? "about a minute" : `about ${minutes} minutes`;
}

export function factsText(
  bytes: number | null | undefined,
  bytesPerSecond?: number | null,
): string {
  const time = downloadTimeText(bytes, bytesPerSecond);
  const size = sizeText(bytes);
  return size ? `${size} · ${time}` : `Download size unknown · ${time}`;
}

/** The line under a running download's bar. */
export function remainingText(secondsLeft: number | null): string {
  if (secondsLeft == null || !Number.isFinite(secondsLeft)) return WORKING_OUT;
  if (secondsLeft < 10) return "Almost done";
  if (secondsLeft < 60) return `About ${toFive(secondsLeft)} seconds left`;
  const minutes = Math.round(secondsLeft / 60);
  return minutes <= 1 ? "About a minute left" : `About ${minutes} minutes left`;
}

/** The notes up to the end of their first sentence, for a notification's body. */
export function firstSentence(notes: string): string {
  const trimmed = notes.trim();
  if (trimmed === "") return NO_NOTES;
  const match = /^[\s\S]*?[.!?](?=\s|$)/.exec(trimmed);
  return match ? match[0] : trimmed;
}

export type DownloadFailure = "signature" | "space" | "offline" | "error";

export function downloadErrorText(
  status: DownloadFailure,
  message: string | undefined,
  totalBytes: number | null,
  product: UpdateProduct,
): string {
  switch (status) {
    case "signature":
      return `The download did not arrive intact, so nothing was installed. ${product.retry}`;
    case "offline":
      return "The download stopped because the internet connection dropped.";
    case "space": {
      const size = sizeText(totalBytes);
      return size
        ? `There is not enough room on this computer — the update needs ${size}.`
        : "There is not enough room on this computer to download the update.";
    }
    default:
      return message || "The update could not be downloaded.";
  }
}

export function errorAftermath(fromInstall: boolean, product: UpdateProduct): string {
  return fromInstall
    ? `The new version was not put in place. ${product.reinstall}`
    : `Nothing on this computer was changed. You are still on ${product.version}.`;
}

export const upToDateBody = (product: UpdateProduct): string =>
  `${product.name} ${product.version} is the newest version.`;

export const readyTitle = (product: UpdateProduct, version: string): string =>
  `${product.name} ${version} is ready`;
