// Saving the history exports: the desktop's save dialog and file writing, else a browser download.
import { invoke } from "../../runtime/shell";
import { saveFile, UTF8_BOM, type SaveOutcome } from "../../runtime/saveFile";

/** A CSV file, always behind the byte-order mark so spreadsheets read it as UTF-8. */
export function saveCsvFile(fileName: string, text: string): Promise<SaveOutcome> {
  const contents = UTF8_BOM + text;
  return saveFile(fileName, {
    filter: { name: "CSV", extensions: ["csv"] },
    write: (path) => invoke("plugin:fs|write_text_file", { path, contents }),
    blob: () => new Blob([contents], { type: "text/csv;charset=utf-8" }),
  });
}

// FileReader rather than Blob.arrayBuffer: older WebKit builds of the shell lack the latter.
function blobBytes(blob: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error("Could not read the picture."));
    reader.readAsArrayBuffer(blob);
  });
}

export function savePngFile(fileName: string, image: Blob): Promise<SaveOutcome> {
  return saveFile(fileName, {
    filter: { name: "PNG image", extensions: ["png"] },
    write: async (path) => invoke("plugin:fs|write_file", { path, bytes: await blobBytes(image) }),
    blob: () => image,
  });
}
