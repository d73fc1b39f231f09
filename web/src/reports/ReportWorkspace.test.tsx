import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ReportWorkspace } from "./ReportWorkspace";
import { ReportWorkflow, type ReportState } from "./reportWorkflow";
import type { ReportDocument } from "./reportTypes";

vi.mock("./ReportPdfPreview", () => ({ ReportPdfPreview: () => <p>preview</p> }));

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

function show(workflow: ReportWorkflow, state: ReportState) {
  const onClose = vi.fn();
  const view = render(
    <ReportWorkspace
      workflow={workflow}
      state={state}
      backgroundRef={createRef()}
      covered={false}
      themeVars={{}}
      skin="default"
      theme="dark"
      onClose={onClose}
    />,
  );
  return { ...view, onClose };
}

afterEach(cleanup);

describe("report window", () => {
  it("hides on Escape while the report works", () => {
    const workflow = started();
    const hide = vi.spyOn(workflow, "hide");
    show(workflow, workflow.getSnapshot()!);
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(hide).toHaveBeenCalledOnce();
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
});
