import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { captureDownloads, installFakeShell, removeFakeShell } from "../../testing/fakeShell";
import { saveCsvFile, savePngFile } from "./saveExport";

const PNG_BYTES = new Uint8Array([0x89, 0x50, 0x4e, 0x47]);

// Each saver with what the desktop must be asked and what the browser must be handed.
const SAVERS = [
  {
    saver: "saveCsvFile",
    save: (name: string) => saveCsvFile(name, "a,b\n1,2"),
    filter: { name: "CSV", extensions: ["csv"] },
    write: "plugin:fs|write_text_file",
    written: (args: Record<string, unknown>) => args.contents,
    expectedWritten: "\uFEFFa,b\n1,2",
    blobType: "text/csv;charset=utf-8",
    // The byte-order mark as UTF-8 bytes.
    blobText: "\xEF\xBB\xBFa,b\n1,2",
  },
  {
    saver: "savePngFile",
    save: (name: string) => savePngFile(name, new Blob([PNG_BYTES], { type: "image/png" })),
    filter: { name: "PNG image", extensions: ["png"] },
    write: "plugin:fs|write_file",
    written: (args: Record<string, unknown>) =>
      args.bytes instanceof Uint8Array ? [...args.bytes] : args.bytes,
    expectedWritten: [...PNG_BYTES],
    blobType: "image/png",
    blobText: "\x89PNG",
  },
];

let downloads: { href: string; download: string }[];
beforeEach(() => {
  downloads = captureDownloads("blob:zuvo/9");
});
afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

const blobText = (blob: Blob) =>
  new Promise<string>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.readAsBinaryString(blob);
  });

describe.each(SAVERS)("$saver", (kind) => {
  it("asks the save dialog for the cleaned name with its one filter, then writes the file", async () => {
    const shell = installFakeShell({ "plugin:dialog|save": "/home/u/A-01.x", [kind.write]: null });
    expect(await kind.save("A/01:speed")).toBe("saved");
    expect(shell.invoke.mock.calls[0]).toEqual([
      "plugin:dialog|save",
      { defaultPath: "A-01-speed", filters: [kind.filter] },
    ]);
    const [command, args] = shell.invoke.mock.calls[1];
    expect(command).toBe(kind.write);
    expect(args?.path).toBe("/home/u/A-01.x");
    expect(kind.written(args ?? {})).toEqual(kind.expectedWritten);
    expect(downloads).toEqual([]);
  });

  it("answers cancelled and writes nothing when no path is picked", async () => {
    const shell = installFakeShell({ "plugin:dialog|save": null });
    expect(await kind.save("x")).toBe("cancelled");
    expect(shell.commands()).toEqual(["plugin:dialog|save"]);
  });

  it("rejects when the write fails", async () => {
    installFakeShell({
      "plugin:dialog|save": "/full/disk",
      [kind.write]: () => {
        throw "No space left on the disk.";
      },
    });
    await expect(kind.save("x")).rejects.toBe("No space left on the disk.");
  });

  it("downloads in a browser under the cleaned name", async () => {
    expect(await kind.save("aux")).toBe("downloaded");
    expect(downloads).toEqual([{ href: "blob:zuvo/9", download: "zuvo-aux" }]);
    const blob = vi.mocked(URL.createObjectURL).mock.calls[0][0] as Blob;
    expect(blob.type).toBe(kind.blobType);
    expect(await blobText(blob)).toBe(kind.blobText);
  });
});
