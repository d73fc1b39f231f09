import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  AGENTS,
  captureDownloads,
  installFakeShell,
  removeFakeShell,
  setUserAgent,
} from "../testing/fakeShell";
import { UTF8_BOM, safeFileName, saveTextFile } from "./saveFile";
import { PRIVACY_URL, SUPPORT_MAILTO_URL, openAllowedUrl, openExternalUrl } from "./externalLinks";

const firestore = vi.hoisted(() => ({
  setDoc: vi.fn(),
  doc: vi.fn((...path: unknown[]) => path.slice(1).join("/")),
}));
vi.mock("firebase/firestore", () => ({
  doc: firestore.doc,
  setDoc: firestore.setDoc,
  serverTimestamp: () => "SERVER_TIME",
}));
vi.mock("./cloud", () => ({ cloudHandles: { db: {} } }));

afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

describe("safeFileName", () => {
  it.each([
    ["aux.txt", "zuvo-aux.txt"],
    ["...", "zuvo-file"],
    ["", "zuvo-file"],
    ["COM3", "zuvo-COM3"],
    ["com10.txt", "com10.txt"],
    ["console.txt", "console.txt"],
    ['Shift A: 12/05 "night"?', "Shift A- 12-05 -night--"],
    ["  .report.csv. ", "report.csv"],
    ["tab\there\u0007bell\u007f", "tabherebell"],
    ["a\\b|c<d>e*f", "a-b-c-d-e-f"],
  ])("%j → %j", (name, expected) => {
    expect(safeFileName(name)).toBe(expected);
  });

  it("the byte-order mark is U+FEFF", () => {
    expect(UTF8_BOM.codePointAt(0)).toBe(0xfeff);
  });
});

describe("saveTextFile", () => {
  let clicked: { href: string; download: string }[];
  beforeEach(() => {
    clicked = captureDownloads();
  });

  it("downloads in a browser and revokes the address 2 s later", async () => {
    vi.useFakeTimers();
    expect(await saveTextFile("aux.txt", "hello")).toBe("downloaded");
    expect(clicked).toEqual([{ href: "blob:zuvo/1", download: "zuvo-aux.txt" }]);
    const blob = vi.mocked(URL.createObjectURL).mock.calls[0][0] as Blob;
    expect(blob.type).toBe("text/plain;charset=utf-8");
    vi.advanceTimersByTime(1_999);
    expect(URL.revokeObjectURL).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:zuvo/1");
  });

  it.each([
    ["the user cancels", null, "cancelled", 1],
    ["a path is picked", "/home/u/report.txt", "saved", 2],
  ])("in the shell, when %s", async (_name, picked, outcome, calls) => {
    const shell = installFakeShell({
      "plugin:dialog|save": picked,
      "plugin:fs|write_text_file": null,
    });
    expect(await saveTextFile("report:1.txt", "body")).toBe(outcome);
    expect(shell.invoke).toHaveBeenCalledTimes(calls);
    expect(shell.invoke.mock.calls[0]).toEqual([
      "plugin:dialog|save",
      { defaultPath: "report-1.txt", filters: [{ name: "Text", extensions: ["txt"] }] },
    ]);
    if (picked)
      expect(shell.invoke.mock.calls[1]).toEqual([
        "plugin:fs|write_text_file",
        { path: picked, contents: "body" },
      ]);
    expect(clicked).toEqual([]);
  });

  it("a failing write rejects with the service's error", async () => {
    installFakeShell({
      "plugin:dialog|save": "/x.txt",
      "plugin:fs|write_text_file": () => {
        throw "The disk is full.";
      },
    });
    await expect(saveTextFile("x.txt", "body")).rejects.toBe("The disk is full.");
  });

  it.each([
    ["not in the shell", "The command plugin:dialog|save was not found."],
    ["not allowed for the page", "The command plugin:dialog|save is not allowed for this page."],
  ])("falls back to a download when the dialog is %s", async (_name, refusal) => {
    installFakeShell({
      "plugin:dialog|save": () => {
        throw refusal;
      },
    });
    expect(await saveTextFile("x.txt", "body")).toBe("downloaded");
    expect(clicked).toHaveLength(1);
  });

  it.each([
    "A save dialog is already open. Finish it first.",
    "The chosen folder could not be opened. Choose another place to save the file.",
  ])(
    "a dialog that refuses (%s) rejects with its sentence and downloads nothing",
    async (refusal) => {
      installFakeShell({
        "plugin:dialog|save": () => {
          throw refusal;
        },
      });
      await expect(saveTextFile("x.txt", "body")).rejects.toBe(refusal);
      expect(clicked).toEqual([]);
    },
  );
});

describe("openExternalUrl and openAllowedUrl", () => {
  let opened: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    opened = vi.fn(() => ({ opener: window }) as unknown as Window);
    vi.stubGlobal("open", opened);
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each(["file:///etc/passwd", "javascript:alert(1)", "mailto:someone@example.com", "not a url"])(
    "refuses %s",
    async (address) => {
      expect(await openExternalUrl(address)).toBe(false);
      expect(opened).not.toHaveBeenCalled();
    },
  );

  it.each([
    ["null, as the features make it", null],
    ["a window, from an engine that ignores them", { opener: null }],
  ])("opens a web address with no opener and no referrer; the answer is %s", async (_, win) => {
    opened.mockReturnValue(win);
    expect(await openExternalUrl("https://example.com/news")).toBe(true);
    expect(opened).toHaveBeenCalledWith(
      "https://example.com/news",
      "_blank",
      "noopener,noreferrer",
    );
  });

  it("answers false when the browser refuses to open", async () => {
    opened.mockImplementation(() => {
      throw new Error("blocked");
    });
    expect(await openExternalUrl("https://example.com")).toBe(false);
  });

  it("hands the address to the shell's opener, falling back when it refuses", async () => {
    const shell = installFakeShell({ "plugin:opener|open_url": null });
    expect(await openExternalUrl("https://example.com")).toBe(true);
    expect(shell.invoke).toHaveBeenCalledWith("plugin:opener|open_url", {
      url: "https://example.com",
    });
    expect(opened).not.toHaveBeenCalled();
    delete shell.answers["plugin:opener|open_url"];
    expect(await openExternalUrl("https://example.com")).toBe(true);
    expect(opened).toHaveBeenCalledTimes(1);
  });

  it("the allowed set takes the app's own links only, the mail link included", async () => {
    expect(await openAllowedUrl(PRIVACY_URL)).toBe(true);
    expect(await openAllowedUrl(SUPPORT_MAILTO_URL)).toBe(true);
    expect(SUPPORT_MAILTO_URL).toMatch(/^mailto:.+\?subject=Zuvo%20Vizedov%20Arozov%20support$/);
    expect(await openAllowedUrl("https://example.com")).toBe(false);
    expect(await openAllowedUrl(`${PRIVACY_URL}/../admin`)).toBe(false);
  });
});

describe("reportInstall", () => {
  type Module = typeof import("./installReport");
  let m: Module;
  beforeEach(async () => {
    vi.resetModules();
    localStorage.clear();
    firestore.setDoc.mockReset();
    firestore.setDoc.mockResolvedValue(undefined);
    m = await import("./installReport");
  });

  const day = new Date("2026-12-15T08:00:00Z");

  it("in a browser, or without a user id, writes nothing", async () => {
    expect(await m.reportInstall("u1", day)).toBe(false);
    installFakeShell();
    setUserAgent(AGENTS.linux);
    expect(await m.reportInstall("", day)).toBe(false);
    expect(firestore.setDoc).not.toHaveBeenCalled();
  });

  it.each([
    ["Linux", AGENTS.linux, "linux"],
    ["macOS", AGENTS.mac, "mac"],
    ["Windows", AGENTS.windows, "windows"],
  ])("writes the whole document once a day on %s", async (_name, agent, platform) => {
    installFakeShell();
    setUserAgent(agent);
    expect(await m.reportInstall("u1", day)).toBe(true);
    expect(await m.reportInstall("u1", new Date("2026-12-15T23:59:00Z"))).toBe(false);
    const [path, data, options] = firestore.setDoc.mock.calls[0];
    const id = localStorage.getItem("zuvo.install-id") ?? "";
    expect(id).toMatch(/^[0-9a-f]{32}$/);
    expect(path).toBe(`users/u1/app_installs/${id}`);
    expect(data).toEqual({ version: "1.0.6", platform, last_seen: "SERVER_TIME" });
    expect(options).toBeUndefined();
    expect(localStorage.getItem("zuvo.install-reported")).toBe("u1|1.0.6|2026-12-15");
    expect(await m.reportInstall("u1", new Date("2026-12-16T00:00:00Z"))).toBe(true);
  });

  it("keeps a well-formed stored id, replaces a malformed one, and honours the stored key", async () => {
    installFakeShell();
    setUserAgent(AGENTS.linux);
    localStorage.setItem("zuvo.install-id", "bad id!");
    expect(await m.reportInstall("u1", day)).toBe(true);
    expect(localStorage.getItem("zuvo.install-id")).not.toBe("bad id!");

    vi.resetModules();
    m = await import("./installReport");
    localStorage.setItem("zuvo.install-id", "keep_this-id");
    expect(await m.reportInstall("u1", day)).toBe(false);
    expect(await m.reportInstall("u2", day)).toBe(true);
    expect(firestore.setDoc.mock.calls[1][0]).toBe("users/u2/app_installs/keep_this-id");
  });

  it("a failed write answers false and a later attempt retries", async () => {
    installFakeShell();
    setUserAgent(AGENTS.linux);
    firestore.setDoc.mockRejectedValueOnce(new Error("offline"));
    expect(await m.reportInstall("u1", day)).toBe(false);
    expect(await m.reportInstall("u1", day)).toBe(true);
  });

  it("two calls at once write once", async () => {
    installFakeShell();
    setUserAgent(AGENTS.linux);
    const [a, b] = await Promise.all([m.reportInstall("u1", day), m.reportInstall("u1", day)]);
    expect([a, b]).toEqual([true, false]);
    expect(firestore.setDoc).toHaveBeenCalledTimes(1);
  });
});
