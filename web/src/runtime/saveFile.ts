import { invoke, isDesktopShell, isUnavailableCommand } from "./shell";

/** Put in front of text exports so spreadsheets read them as UTF-8. */
export const UTF8_BOM = "\uFEFF";

const RESERVED_DEVICE = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\.|$)/i;
// eslint-disable-next-line no-control-regex
const CONTROL_CHARACTERS = /[\u0000-\u001f\u007f]/g;
const SEPARATORS_AND_WILDCARDS = /[\\/:*?"<>|]/g;
// eslint-disable-next-line no-control-regex
const UNSAFE_CHARACTER = /[\u0000-\u001f\u007f\\/:*?"<>|]/;

/** A device name (CON, COM1.txt, …) that Windows refuses as a file name, in any case. */
export function isReservedDeviceName(name: string): boolean {
  return RESERVED_DEVICE.test(name);
}

/** A path separator, wildcard, quotation mark, angle bracket, bar or control character. */
export function hasUnsafeFileNameCharacter(name: string): boolean {
  return UNSAFE_CHARACTER.test(name);
}

/** A file name every desktop system accepts. */
export function safeFileName(name: string): string {
  const cleaned = name
    .replace(CONTROL_CHARACTERS, "")
    .replace(SEPARATORS_AND_WILDCARDS, "-")
    .replace(/^[.\s]+|[.\s]+$/g, "");
  if (cleaned === "") return "zuvo-file";
  return isReservedDeviceName(cleaned) ? `zuvo-${cleaned}` : cleaned;
}

const REVOKE_AFTER_MS = 2_000;

/** Starts a browser download of the data under the given name. */
export function browserDownload(data: Blob, fileName: string): void {
  const address = URL.createObjectURL(data);
  const link = document.createElement("a");
  link.href = address;
  link.download = fileName;
  link.rel = "noopener";
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(address), REVOKE_AFTER_MS);
}

export type SaveOutcome = "saved" | "cancelled" | "downloaded";

/** One file to save: the save dialog's one filter, the shell's write, the browser's blob. */
export interface FileToSave {
  filter: { name: string; extensions: string[] };
  /** Writes the file to the picked path through the shell's fs commands. */
  write: (path: string) => Promise<unknown>;
  blob: () => Blob;
}

/** Saves through the shell's save dialog, or as a browser download when there is no shell. */
export async function saveFile(fileName: string, file: FileToSave): Promise<SaveOutcome> {
  const name = safeFileName(fileName);
  if (isDesktopShell()) {
    let path: string | null | undefined;
    try {
      path = await invoke<string | null>("plugin:dialog|save", {
        defaultPath: name,
        filters: [file.filter],
      });
    } catch (error) {
      // A dialog that refused (already open, a folder it cannot use) has said no: no download.
      if (!isUnavailableCommand(error)) throw error;
      path = undefined;
    }
    if (path === null) return "cancelled";
    if (typeof path === "string") {
      await file.write(path);
      return "saved";
    }
  }
  browserDownload(file.blob(), name);
  return "downloaded";
}

/** Saves a text through the shell's save dialog, or as a browser download. */
export function saveTextFile(fileName: string, text: string): Promise<SaveOutcome> {
  return saveFile(fileName, {
    filter: { name: "Text", extensions: ["txt"] },
    write: (path) => invoke("plugin:fs|write_text_file", { path, contents: text }),
    blob: () => new Blob([text], { type: "text/plain;charset=utf-8" }),
  });
}
