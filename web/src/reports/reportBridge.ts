// The page's side of the native report commands: the report session every command names, file
// names checked before they reach the shell, and the browser's download where there is no shell.
import { setReportSessionEnder } from "../account/signOut";
import { asError } from "../runtime/errorFacts";
import { desktopPlatform } from "../runtime/platform";
import {
  browserDownload,
  hasUnsafeFileNameCharacter,
  isReservedDeviceName,
  safeFileName,
} from "../runtime/saveFile";
import { invoke, isDesktopShell, type ShellArgs } from "../runtime/shell";
import { REPORT_CONTENT_TYPES, type ReportDocument } from "./reportTypes";

export interface Destination {
  folder: string | null;
  available: boolean;
}

export type SaveResult =
  | { outcome: "cancelled" }
  | { outcome: "saved"; filename: string; folder: string; token: string; verified: boolean }
  | { outcome: "downloaded"; filename: string };

export interface SaveReportOptions {
  saveAs?: boolean;
}

const REPORT_STEM_MAX_CODE_POINTS = 160;
const REPORT_STEM_MAX_UTF8_BYTES = 240;
/** What the name field lets a user type. */
export const REPORT_NAME_INPUT_MAX = 180;

const SESSION_GONE = "The report session has ended. Reopen the report after signing in.";
const SESSION_ENDED = "The report session has ended.";
const FOLDER_ACTIONS_DESKTOP_ONLY = "Folder actions are available in the desktop app.";
const PRINT_NOT_OFFERED = "Save and open the PDF in your PDF reader to print it.";
const PRINT_PDF_ONLY = "Only the PDF report can be printed.";
const PRINT_OFF = "Unlock the app before opening print options.";
const NAME_EMPTY = "Enter a file name before saving.";
const NAME_UNSAFE =
  "Use a file name without path separators, special characters, or leading dots and trailing dots and spaces.";
const NAME_RESERVED = "Choose a different file name; this name is reserved by the system.";
const NAME_TOO_LONG = "Use a shorter file name (up to 160 characters and 240 UTF-8 bytes).";
const DEFAULT_PRINT_TITLE = "ZUVO report";

interface SessionRecord {
  /** The session id, or the error `begin_session` failed with; never rejects. */
  pending: Promise<string | Error>;
  ended: boolean;
  revocation: Promise<void> | null;
}

let current: SessionRecord | null = null;
let lastEnded: SessionRecord | null = null;
// Begins and ends reach the shell strictly in call order; a failed step does not break the chain.
let reportFileQueue: Promise<unknown> = Promise.resolve();
let printAvailable = true;
let printQueue: Promise<unknown> = Promise.resolve();

/** The shell answers a refusal with a bare sentence; callers get it as an error's message. */
async function callShell<T>(command: string, args?: ShellArgs): Promise<T> {
  try {
    return await invoke<T>(command, args);
  } catch (error) {
    throw asError(error);
  }
}

function queueSessionStep<T>(step: () => Promise<T>): Promise<T> {
  const run = reportFileQueue.then(step);
  reportFileQueue = run.catch(() => undefined);
  return run;
}

function endRecord(record: SessionRecord): Promise<void> {
  record.ended = true;
  if (current === record) current = null;
  lastEnded = record;
  if (!record.revocation) {
    const revocation = queueSessionStep(async () => {
      const id = await record.pending;
      if (typeof id === "string")
        await callShell("plugin:report-files|end_session", { session: id });
    }).catch((error: unknown) => {
      // Forgotten, so that the next end (a second sign-out) asks the shell again.
      record.revocation = null;
      throw error;
    });
    record.revocation = revocation;
  }
  return record.revocation;
}

/** Begins a session for one report workflow; the disposer ends it. Does nothing in a browser. */
export function beginReportSession(): () => void {
  if (!isDesktopShell()) return () => {};
  const record: SessionRecord = {
    pending: queueSessionStep(() => callShell<string>("plugin:report-files|begin_session")).then(
      (id) => String(id),
      (error: unknown) => asError(error),
    ),
    ended: false,
    revocation: null,
  };
  current = record;
  return () => void endRecord(record).catch(() => undefined);
}

/** Ends the current session, or retries the last end that failed; rejects with the shell's sentence. */
export async function endReportSession(): Promise<void> {
  const record = current ?? lastEnded;
  if (record) await endRecord(record);
}

setReportSessionEnder(endReportSession);

/** The session id to send with a command. */
export async function currentReportSession(): Promise<string> {
  const record = current;
  if (!record) throw new Error(SESSION_GONE);
  const id = await record.pending;
  if (id instanceof Error) throw id;
  if (record.ended || current !== record) throw new Error(SESSION_ENDED);
  return id;
}

async function callInSession<T>(command: string, args: ShellArgs = {}): Promise<T> {
  const session = await currentReportSession();
  return callShell<T>(command, { session, ...args });
}

function readDestination(answer: unknown): Destination {
  const record = (answer ?? {}) as { folder?: unknown; available?: unknown };
  return {
    folder: typeof record.folder === "string" ? record.folder : null,
    available: record.available === true,
  };
}

export async function getReportDestination(): Promise<Destination> {
  if (!isDesktopShell()) return { folder: null, available: false };
  return readDestination(await callInSession("plugin:report-files|get_destination"));
}

/** The new destination, or null when the user cancels the folder picker (or in a browser). */
export async function chooseReportDestination(): Promise<Destination | null> {
  if (!isDesktopShell()) return null;
  const answer = await callInSession("plugin:report-files|choose_destination");
  return answer == null ? null : readDestination(answer);
}

/** Reveals a saved file by its receipt token, or the destination folder without one. */
export async function revealReportLocation(token?: string): Promise<void> {
  if (!isDesktopShell()) throw new Error(FOLDER_ACTIONS_DESKTOP_ONLY);
  const target = token === undefined ? "destination" : { saved: token };
  await callInSession("plugin:report-files|reveal_location", { target });
}

export async function openSavedReportPdf(token: string): Promise<void> {
  await callInSession("plugin:report-files|open_saved_pdf", { token });
}

const REPORT_ENDINGS = /(\.pdf|\.xlsx)+$/i;

function withoutReportEndings(text: string): string {
  return text.replace(REPORT_ENDINGS, "");
}

/** Cuts to at most `max` UTF-16 units; a surrogate pair split by the cut loses its lone half. */
function keepUtf16Units(text: string, max: number): string {
  if (text.length <= max) return text;
  const lastKept = text.charCodeAt(max - 1);
  const splitsPair = lastKept >= 0xd800 && lastKept <= 0xdbff;
  return text.slice(0, splitsPair ? max - 1 : max);
}

/** The default stem made from a server file name; also the print title. Empty when nothing is left. */
export function cleanReportFileStem(text: string): string {
  const stem = withoutReportEndings(text.trim());
  if (/^[\s.]*$/.test(stem)) return "";
  return keepUtf16Units(safeFileName(stem), REPORT_STEM_MAX_CODE_POINTS).replace(/[.\s]+$/, "");
}

/** Why a stem cannot be used, or null. */
export function reportFileNameProblem(stem: string): string | null {
  const base = withoutReportEndings(stem);
  if (/^[\s.]*$/.test(base)) return NAME_EMPTY;
  if (base !== base.trim() || base.startsWith(".") || /[.\s]$/.test(base)) return NAME_UNSAFE;
  if (hasUnsafeFileNameCharacter(base)) return NAME_UNSAFE;
  if (isReservedDeviceName(base)) return NAME_RESERVED;
  if (
    [...base].length > REPORT_STEM_MAX_CODE_POINTS ||
    new TextEncoder().encode(base).length > REPORT_STEM_MAX_UTF8_BYTES
  )
    return NAME_TOO_LONG;
  return null;
}

/** Saves through the shell's Save As panel, or starts a browser download. */
export async function saveReportFile(
  document: ReportDocument,
  stem: string,
  options: SaveReportOptions = {},
): Promise<SaveResult> {
  const problem = reportFileNameProblem(stem);
  if (problem) throw new Error(problem);
  const name = `${withoutReportEndings(stem)}.${document.format}`;
  if (isDesktopShell()) {
    return callInSession<SaveResult>("plugin:report-files|save_report", {
      format: document.format,
      suggestedName: name,
      // Sent as a Uint8Array: the bridge carries it as bytes, not as a JSON list of numbers.
      bytes: document.bytes,
      saveAs: options.saveAs === true,
    });
  }
  browserDownload(
    new Blob([document.bytes as BlobPart], { type: REPORT_CONTENT_TYPES[document.format] }),
    name,
  );
  return { outcome: "downloaded", filename: name };
}

/** Printing is offered only inside the shell, on the systems it prints on. */
export function canPrintReports(): boolean {
  return isDesktopShell() && desktopPlatform() !== null;
}

/** Resolves when the print panel has closed. */
export async function printReport(document: ReportDocument, stem: string): Promise<void> {
  if (!canPrintReports()) throw new Error(PRINT_NOT_OFFERED);
  if (document.format !== "pdf") throw new Error(PRINT_PDF_ONLY);
  await printQueue;
  if (!printAvailable) throw new Error(PRINT_OFF);
  await callInSession("plugin:report-print|show_dialog", {
    bytes: document.bytes,
    title: cleanReportFileStem(stem) || DEFAULT_PRINT_TITLE,
  });
}

/** Switches printing on or off (off while locked or in TV mode); the step's failure reaches the caller. */
export function setReportPrintAvailable(available: boolean): Promise<void> {
  printAvailable = available;
  if (!canPrintReports()) return Promise.resolve();
  const step = printQueue.then(() =>
    callInSession<void>("plugin:report-print|set_available", { available }),
  );
  printQueue = step.catch(() => undefined);
  return step;
}
