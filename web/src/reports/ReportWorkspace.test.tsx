import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AGENTS, installFakeShell, removeFakeShell, setUserAgent } from "../testing/fakeShell";
import { PREVIEW_CRASHED, ReportWorkspace } from "./ReportWorkspace";
import { ReportWorkflow, type ReportState } from "./reportWorkflow";
import type { ReportDocument } from "./reportTypes";

const preview = vi.hoisted(() => ({ crashes: false }));
vi.mock("./ReportPdfPreview", () => ({
  ReportPdfPreview: () => {
    if (preview.crashes) throw new Error("canvas gone");
    return <p>preview</p>;
  },
}));
const bridge = vi.hoisted(() => ({ open: vi.fn(), reveal: vi.fn() }));
vi.mock("./reportBridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./reportBridge")>()),
  openSavedReportPdf: bridge.open,
  revealReportLocation: bridge.reveal,
}));

const PDF: ReportDocument = {
  filename: "Overall.pdf",
  bytes: new Uint8Array(2000),
  format: "pdf",
  xlsxId: null,
};

function started(includeXlsx = false) {
  const workflow = new ReportWorkflow();
  workflow.start({
    name: "Overall Report",
    scope: "2026-03-02 · Shift 1",
    includeXlsx,
    gatewayUid: "G1",
    factoryId: "F1",
    prepare: () => new Promise(() => {}),
  });
  return workflow;
}

function show(workflow: ReportWorkflow, state: ReportState, covered = false) {
  const onClose = vi.fn();
  const backgroundRef = createRef<HTMLElement>();
  const windowOf = (shown: ReportState, isCovered: boolean) => (
    <ReportWorkspace
      workflow={workflow}
      state={shown}
      backgroundRef={backgroundRef}
      covered={isCovered}
      themeVars={{}}
      skin="default"
      theme="dark"
      onClose={onClose}
    />
  );
  const view = render(windowOf(state, covered));
  const redraw = (next: ReportState, isCovered = false) => view.rerender(windowOf(next, isCovered));
  return { ...view, onClose, redraw };
}

afterEach(() => {
  cleanup();
  preview.crashes = false;
  bridge.open.mockReset().mockResolvedValue(undefined);
  bridge.reveal.mockReset();
});

function ready(workflow: ReportWorkflow, patch: Partial<ReportState> = {}): ReportState {
  return {
    ...workflow.getSnapshot()!,
    phase: "ready",
    document: PDF,
    documentStatus: "valid",
    stem: "Overall",
    ...patch,
  };
}

const SAVED_PDF = {
  state: "settled",
  outcome: "saved",
  filename: "Overall.pdf",
  folder: "/home/ana/Reports",
  token: "tok-1",
  verified: true,
} as const;

describe("report window", () => {
  it("hides on Escape while the report works", () => {
    const workflow = started();
    const hide = vi.spyOn(workflow, "hide");
    show(workflow, workflow.getSnapshot()!);
    const taken = !fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(hide).toHaveBeenCalledOnce();
    // Taken, so the workspace under the window closes nothing with the same press.
    expect(taken).toBe(true);
    expect(screen.getByRole("button", { name: "Hide report" })).toBeTruthy();
    expect(screen.getByText("Stop request")).toBeTruthy();
  });

  it("asks before closing a report whose spreadsheet is not saved", () => {
    const workflow = started(true);
    const discard = vi.spyOn(workflow, "discard");
    const state: ReportState = {
      ...workflow.getSnapshot()!,
      phase: "ready",
      document: PDF,
      documentStatus: "valid",
      pdf: { state: "settled", outcome: "downloaded", filename: "Overall.pdf" },
    };
    show(workflow, state);
    fireEvent.click(screen.getByRole("button", { name: "Close report" }));
    expect(screen.getByRole("alertdialog", { name: "Close without saving?" })).toBeTruthy();
    expect(discard).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Keep preview" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("offers a browser only the download", () => {
    const workflow = started();
    const state: ReportState = {
      ...workflow.getSnapshot()!,
      phase: "ready",
      document: PDF,
      documentStatus: "valid",
    };
    show(workflow, state);
    expect(screen.getByRole("button", { name: "Download PDF" })).toBeTruthy();
    for (const name of ["Save As…", "Print", /destination folder/]) {
      expect(screen.queryByRole("button", { name })).toBeNull();
    }
  });

  it("reduces to its status control when hidden", () => {
    const workflow = started();
    const showWindow = vi.spyOn(workflow, "show");
    show(workflow, { ...workflow.getSnapshot()!, visible: false });
    fireEvent.click(screen.getByRole("button", { name: /Report generating/ }));
    expect(showWindow).toHaveBeenCalledOnce();
  });

  it("keeps saving possible when the preview crashes", async () => {
    preview.crashes = true;
    vi.spyOn(console, "error").mockImplementation(() => {});
    const workflow = started();
    const documentPreview = vi.spyOn(workflow, "documentPreview");
    show(workflow, ready(workflow));
    expect(
      await screen.findByText(
        "Preview is unavailable in this system webview. You can still save and open the PDF.",
      ),
    ).toBeTruthy();
    expect(documentPreview).toHaveBeenCalledWith(PDF, "unavailable");
    expect(screen.getByRole("button", { name: "Download PDF" })).toHaveProperty("disabled", false);
  });

  it("opens a verified PDF and its folder by the save's token, and says when that fails", async () => {
    const workflow = started();
    bridge.reveal.mockRejectedValue(new Error("The folder is gone."));
    show(workflow, ready(workflow, { pdf: SAVED_PDF }));
    expect(screen.getByTitle("/home/ana/Reports")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Open PDF" }));
    expect(bridge.open).toHaveBeenCalledWith("tok-1");
    fireEvent.click(screen.getByRole("button", { name: "Open PDF destination folder" }));
    expect(bridge.reveal).toHaveBeenCalledWith("tok-1");
    expect(await screen.findByText("The folder is gone.")).toBeTruthy();
  });

  it.each([
    ["an unverified save", { pdf: { ...SAVED_PDF, verified: false } }, false],
    [
      "a rejected document",
      { pdf: SAVED_PDF, documentError: "bad", documentStatus: "invalid" },
      true,
    ],
  ] as const)("with %s, opening is held back", (_, patch, offered) => {
    const workflow = started();
    show(workflow, ready(workflow, patch as Partial<ReportState>));
    const open = screen.queryByRole("button", { name: "Open PDF" });
    if (!offered) {
      expect(open).toBeNull();
      expect(screen.queryByRole("button", { name: /destination folder/ })).toBeNull();
    } else expect(open).toHaveProperty("disabled", true);
  });

  it("keeps focus inside a question, answers once and gives focus back", async () => {
    const outside = document.createElement("button");
    document.body.append(outside);
    outside.focus();
    const workflow = started();
    const discard = vi.spyOn(workflow, "discard");
    const view = show(workflow, ready(workflow));
    fireEvent.click(screen.getByRole("button", { name: "Close report" }));
    const keep = screen.getByRole("button", { name: "Keep preview" });
    const drop = screen.getByRole("button", { name: "Discard preview" });
    await waitFor(() => expect(document.activeElement).toBe(keep));
    drop.focus();
    fireEvent.keyDown(document, { key: "Tab" });
    expect(document.activeElement).toBe(keep);
    fireEvent.click(drop);
    fireEvent.click(drop);
    expect(discard).toHaveBeenCalledOnce();
    view.unmount();
    expect(document.activeElement).toBe(outside);
    outside.remove();
  });

  describe("status control focus", () => {
    let outside: HTMLButtonElement;
    beforeEach(() => {
      outside = document.createElement("button");
      document.body.append(outside);
      outside.focus();
    });
    afterEach(() => outside.remove());
    const control = () => screen.getByRole("button", { name: /Report generating/ });

    it("gives the focus back to where the user was when the window is hidden", async () => {
      const workflow = started();
      const view = show(workflow, workflow.getSnapshot()!);
      await waitFor(() => expect(document.activeElement).not.toBe(outside));
      view.redraw({ ...workflow.getSnapshot()!, visible: false });
      expect(control()).toBeTruthy();
      await act(async () => {});
      expect(document.activeElement).toBe(outside);
    });

    it("leaves the focus where the user was when a prompt over it closes", async () => {
      const workflow = started();
      const hidden = { ...workflow.getSnapshot()!, visible: false };
      const view = show(workflow, hidden, true);
      view.redraw(hidden, false);
      expect(control()).toBeTruthy();
      await act(async () => {});
      expect(document.activeElement).toBe(outside);
    });
  });

  describe("in the desktop app", () => {
    beforeEach(() => installFakeShell());
    afterEach(() => removeFakeShell());
    const saveAndOpen = () => screen.queryByRole("button", { name: "Save and open PDF" });

    it.each([
      ["nothing is saved", {}, true],
      ["only the Excel copy is left", { pdf: SAVED_PDF }, false],
      ["every file is saved", { pdf: SAVED_PDF, excel: { ...SAVED_PDF, token: "tok-2" } }, false],
    ] as const)(
      "without a preview offers Save and open PDF while the PDF is not done: %s",
      async (_, files, offered) => {
        preview.crashes = true;
        vi.spyOn(console, "error").mockImplementation(() => {});
        const workflow = started(true);
        show(workflow, ready(workflow, files as Partial<ReportState>));
        await screen.findByText(PREVIEW_CRASHED);
        expect(saveAndOpen() !== null).toBe(offered);
      },
    );

    it("asks a replacing report's preview afresh", async () => {
      preview.crashes = true;
      vi.spyOn(console, "error").mockImplementation(() => {});
      const workflow = started();
      const view = show(workflow, ready(workflow));
      await screen.findByText(PREVIEW_CRASHED);
      expect(saveAndOpen()).toBeTruthy();
      preview.crashes = false;
      view.redraw(ready(workflow, { id: workflow.getSnapshot()!.id + 1 }));
      await screen.findByText("preview");
      expect(saveAndOpen()).toBeNull();
    });
  });

  it("in the desktop app on Linux offers printing, Save As and saving", () => {
    installFakeShell();
    setUserAgent(AGENTS.linux);
    try {
      const workflow = started();
      const print = vi.spyOn(workflow, "print").mockResolvedValue();
      show(workflow, ready(workflow));
      for (const name of ["Save As…", "Save PDF"])
        expect(screen.getByRole("button", { name })).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "Print" }));
      expect(print).toHaveBeenCalledOnce();
    } finally {
      removeFakeShell();
      vi.restoreAllMocks();
    }
  });
});
