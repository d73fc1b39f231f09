import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AGENTS, installFakeShell, removeFakeShell, setUserAgent } from "../testing/fakeShell";
import type { ReportDocument } from "./reportTypes";

type Bridge = typeof import("./reportBridge");

// The bridge keeps one session per page: every test gets a fresh copy of the module.
async function freshBridge(): Promise<Bridge> {
  vi.resetModules();
  return import("./reportBridge");
}

function deferred<T>() {
  let resolve: (value: T) => void = () => {};
  let reject: (error: unknown) => void = () => {};
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

const pdf = (filename = "Shift report.pdf"): ReportDocument => ({
  filename,
  bytes: new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x2d, 1, 2, 3]),
  format: "pdf",
  xlsxId: "x1",
});
const xlsx: ReportDocument = { ...pdf(), format: "xlsx", xlsxId: null };

const SAVED = { outcome: "saved", filename: "a.pdf", folder: "/r", token: "t1", verified: true };

function shellWithSession(extra: Record<string, unknown> = {}) {
  let next = 0;
  return installFakeShell({
    "plugin:report-files|begin_session": () => `s${++next}`,
    "plugin:report-files|end_session": null,
    "plugin:report-files|save_report": SAVED,
    "plugin:report-print|set_available": null,
    "plugin:report-print|show_dialog": null,
    ...extra,
  });
}

beforeEach(() => setUserAgent(AGENTS.linux));
afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("report sessions", () => {
  it("hands its end to sign-out as soon as it loads", async () => {
    vi.resetModules();
    const registered = vi.fn();
    vi.doMock("../account/signOut", () => ({ setReportSessionEnder: registered }));
    const bridge = await import("./reportBridge");
    vi.doUnmock("../account/signOut");
    expect(registered).toHaveBeenCalledWith(bridge.endReportSession);
  });

  it("ends a session whose workflow unmounted before begin_session answered, with the id it got", async () => {
    const begin = deferred<string>();
    const shell = shellWithSession({ "plugin:report-files|begin_session": () => begin.promise });
    const bridge = await freshBridge();
    const dispose = bridge.beginReportSession();
    dispose();
    await flush();
    expect(shell.commands()).toEqual(["plugin:report-files|begin_session"]);
    begin.resolve("early-1");
    await flush();
    expect(shell.invoke.mock.calls.map(([c, a]) => [c, a])).toEqual([
      ["plugin:report-files|begin_session", {}],
      ["plugin:report-files|end_session", { session: "early-1" }],
    ]);
    await expect(bridge.currentReportSession()).rejects.toThrow(
      "The report session has ended. Reopen the report after signing in.",
    );
  });

  it("keeps a failed end for the next sign-out, which asks the shell again", async () => {
    let refusals = 1;
    const shell = shellWithSession({
      "plugin:report-files|end_session": () => {
        if (refusals-- > 0) throw "Finish the open file or print dialog first.";
        return null;
      },
    });
    const bridge = await freshBridge();
    bridge.beginReportSession();
    await expect(bridge.endReportSession()).rejects.toThrow(
      "Finish the open file or print dialog first.",
    );
    await expect(bridge.endReportSession()).resolves.toBeUndefined();
    await bridge.endReportSession();
    const ends = shell.invoke.mock.calls.filter(([c]) => c === "plugin:report-files|end_session");
    expect(ends.map(([, a]) => a)).toEqual([{ session: "s1" }, { session: "s1" }]);
  });

  it("does nothing when no session was begun, and nothing at all in a browser", async () => {
    const shell = shellWithSession();
    const bridge = await freshBridge();
    await bridge.endReportSession();
    expect(shell.commands()).toEqual([]);
    removeFakeShell();
    const dispose = bridge.beginReportSession();
    dispose();
    await bridge.endReportSession();
    expect(shell.commands()).toEqual([]);
  });

  it("fails every command of a session whose begin failed, until a new one begins", async () => {
    let fail = true;
    const shell = shellWithSession({
      "plugin:report-files|begin_session": () => {
        if (fail)
          throw "The file operation could not be completed. Check the destination and its permissions, then try again.";
        return "s9";
      },
      "plugin:report-files|get_destination": { folder: "/r", available: true, extra: 1 },
    });
    const bridge = await freshBridge();
    const dispose = bridge.beginReportSession();
    await expect(bridge.getReportDestination()).rejects.toThrow("The file operation could not");
    await expect(bridge.saveReportFile(pdf(), "a")).rejects.toThrow("The file operation could not");
    dispose();
    await flush();
    expect(shell.commands()).toEqual(["plugin:report-files|begin_session"]);
    fail = false;
    bridge.beginReportSession();
    await expect(bridge.getReportDestination()).resolves.toEqual({ folder: "/r", available: true });
  });

  it("lets a second workflow replace the first, whose later end leaves the second in use", async () => {
    const shell = shellWithSession();
    const bridge = await freshBridge();
    const first = bridge.beginReportSession();
    const firstId = bridge.currentReportSession();
    bridge.beginReportSession();
    await expect(firstId).rejects.toThrow(/^The report session has ended\.$/);
    first();
    await flush();
    expect(shell.invoke).toHaveBeenCalledWith("plugin:report-files|end_session", { session: "s1" });
    await expect(bridge.currentReportSession()).resolves.toBe("s2");
  });
});

describe("file names", () => {
  const longStem = "a".repeat(161);
  const threeByteStem = "€".repeat(100);
  it.each([
    ["empty", "", "Enter a file name before saving."],
    ["only dots and blanks", " .. .pdf", "Enter a file name before saving."],
    ["a slash", "a/b", "Use a file name without path separators"],
    ["a leading dot", ".hidden", "Use a file name without path separators"],
    ["a trailing blank", "report ", "Use a file name without path separators"],
    ["a control character", "a\u0007b", "Use a file name without path separators"],
    ["a device name", "aux", "Choose a different file name; this name is reserved by the system."],
    ["a device name with a dot", "COM1.txt", "Choose a different file name"],
    [
      "161 code points",
      longStem,
      "Use a shorter file name (up to 160 characters and 240 UTF-8 bytes).",
    ],
    ["300 UTF-8 bytes", threeByteStem, "Use a shorter file name"],
    ["244 UTF-8 bytes in 61 characters", "😀".repeat(61), "Use a shorter file name"],
  ])("refuses %s before any shell call", async (_case, stem, sentence) => {
    const shell = shellWithSession();
    const bridge = await freshBridge();
    bridge.beginReportSession();
    expect(bridge.reportFileNameProblem(stem)).toContain(sentence);
    await expect(bridge.saveReportFile(pdf(), stem)).rejects.toThrow(sentence);
    expect(shell.commands()).not.toContain("plugin:report-files|save_report");
  });

  it.each<[string, string]>([
    ["160 code points", "a".repeat(160)],
    ["60 four-byte characters (240 bytes)", "😀".repeat(60)],
    ["80 three-byte characters", "€".repeat(80)],
    ["a stem with its ending", "Report.PDF"],
  ])("accepts %s", async (_case, stem) => {
    const bridge = await freshBridge();
    expect(bridge.reportFileNameProblem(stem)).toBeNull();
  });

  it.each([
    ["the endings, repeated and in any case", "  Shift A.PDF.xlsx.pdf ", "Shift A"],
    ["unsafe characters", "Line 1/2: night?", "Line 1-2- night-"],
    ["only an ending", ".pdf", ""],
    ["a device name", "nul.pdf", "zuvo-nul"],
    ["trailing dots after the cut", `${"b".repeat(158)}. .tail`, "b".repeat(158)],
    ["a surrogate pair at the cut", `${"c".repeat(159)}😀tail`, "c".repeat(159)],
    ["a pair that fits", `${"c".repeat(158)}😀tail`, `${"c".repeat(158)}😀`],
  ])("cleans a server name: %s", async (_case, name, stem) => {
    const bridge = await freshBridge();
    expect(bridge.cleanReportFileStem(name)).toBe(stem);
  });
});

describe("saving", () => {
  it("names the PDF and its copy by the format and hands the bytes over as bytes", async () => {
    const shell = shellWithSession();
    const bridge = await freshBridge();
    bridge.beginReportSession();
    await expect(bridge.saveReportFile(pdf(), "Report.PDF", { saveAs: true })).resolves.toEqual(
      SAVED,
    );
    await bridge.saveReportFile(xlsx, "Report.PDF");
    const saves = shell.invoke.mock.calls.filter(([c]) => c === "plugin:report-files|save_report");
    expect(saves.map(([, a]) => ({ ...a, bytes: undefined }))).toEqual([
      { session: "s1", format: "pdf", suggestedName: "Report.pdf", saveAs: true, bytes: undefined },
      {
        session: "s1",
        format: "xlsx",
        suggestedName: "Report.xlsx",
        saveAs: false,
        bytes: undefined,
      },
    ]);
    expect(saves[0]?.[1]?.bytes).toBeInstanceOf(Uint8Array);
  });

  it("downloads in a browser and revokes the address 2,000 ms later", async () => {
    vi.useFakeTimers();
    const bridge = await freshBridge();
    const blobs: Blob[] = [];
    URL.createObjectURL = vi.fn((blob: Blob) => (blobs.push(blob), "blob:r1"));
    URL.revokeObjectURL = vi.fn();
    const clicks: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicks.push(this.download);
    });
    await expect(bridge.saveReportFile(xlsx, "Report.PDF")).resolves.toEqual({
      outcome: "downloaded",
      filename: "Report.xlsx",
    });
    expect(clicks).toEqual(["Report.xlsx"]);
    expect(blobs[0].type).toBe("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    vi.advanceTimersByTime(1_999);
    expect(URL.revokeObjectURL).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:r1");
  });

  it("refuses folder actions in a browser and names the target in the shell", async () => {
    let bridge = await freshBridge();
    await expect(bridge.revealReportLocation()).rejects.toThrow(
      "Folder actions are available in the desktop app.",
    );
    await expect(bridge.getReportDestination()).resolves.toEqual({
      folder: null,
      available: false,
    });
    await expect(bridge.chooseReportDestination()).resolves.toBeNull();
    const shell = shellWithSession({
      "plugin:report-files|reveal_location": null,
      "plugin:report-files|choose_destination": null,
    });
    bridge = await freshBridge();
    bridge.beginReportSession();
    await bridge.revealReportLocation();
    await bridge.revealReportLocation("t1");
    await expect(bridge.chooseReportDestination()).resolves.toBeNull();
    const reveals = shell.invoke.mock.calls.filter(([c]) => c.endsWith("reveal_location"));
    expect(reveals.map(([, a]) => a)).toEqual([
      { session: "s1", target: "destination" },
      { session: "s1", target: { saved: "t1" } },
    ]);
  });
});

describe("printing", () => {
  it.each([
    ["mac", AGENTS.mac, true],
    ["windows", AGENTS.windows, true],
    ["linux", AGENTS.linux, true],
    ["an unknown system", "Mozilla/5.0 (Haiku)", false],
  ])("is offered in the desktop app on %s", async (_case, agent, offered) => {
    setUserAgent(agent);
    shellWithSession();
    const bridge = await freshBridge();
    expect(bridge.canPrintReports()).toBe(offered);
    removeFakeShell();
    expect(bridge.canPrintReports()).toBe(false);
  });

  it("refuses before any shell call: a browser, a spreadsheet, printing switched off", async () => {
    let bridge = await freshBridge();
    await expect(bridge.printReport(pdf(), "a")).rejects.toThrow(
      "Save and open the PDF in your PDF reader to print it.",
    );
    const shell = shellWithSession();
    bridge = await freshBridge();
    bridge.beginReportSession();
    await expect(bridge.printReport(xlsx, "a")).rejects.toThrow(
      "Only the PDF report can be printed.",
    );
    void bridge.setReportPrintAvailable(false);
    await expect(bridge.printReport(pdf(), "a")).rejects.toThrow(
      "Unlock the app before opening print options.",
    );
    expect(shell.commands()).not.toContain("plugin:report-print|show_dialog");
    expect(shell.invoke).toHaveBeenCalledWith("plugin:report-print|set_available", {
      session: "s1",
      available: false,
    });
  });

  it("prints under the cleaned stem, or under ZUVO report when nothing is left", async () => {
    const shell = shellWithSession();
    const bridge = await freshBridge();
    bridge.beginReportSession();
    await bridge.printReport(pdf(), "Night shift.pdf");
    await bridge.printReport(pdf(), "");
    const prints = shell.invoke.mock.calls.filter(([c]) => c.endsWith("show_dialog"));
    expect(prints.map(([, a]) => a?.title)).toEqual(["Night shift", "ZUVO report"]);
    expect(prints[0]?.[1]?.bytes).toBeInstanceOf(Uint8Array);
  });

  it("orders availability steps, hands a failure to the caller and prints by the latest value", async () => {
    const first = deferred<null>();
    const seen: boolean[] = [];
    const shell = shellWithSession({
      "plugin:report-print|set_available": (a: { available: boolean }) => {
        seen.push(a.available);
        return seen.length === 1 ? first.promise : null;
      },
    });
    const bridge = await freshBridge();
    bridge.beginReportSession();
    const off = bridge.setReportPrintAvailable(false);
    const on = bridge.setReportPrintAvailable(true);
    const printing = bridge.printReport(pdf(), "a");
    await flush();
    expect(seen).toEqual([false]);
    first.reject("Print options could not be completed.");
    await expect(off).rejects.toThrow("Print options could not be completed.");
    await on;
    await printing;
    expect(seen).toEqual([false, true]);
    expect(shell.commands()).toContain("plugin:report-print|show_dialog");
  });
});
