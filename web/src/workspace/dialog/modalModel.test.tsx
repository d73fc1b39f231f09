import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { buildModalModel, CLOSED_MODAL, RECORDS_ERROR, type ModalPageData } from "./modalModel";
import { ModalFrame } from "./ModalFrame";
import type { ModalRequest } from "../useWorkspaceUiState";

afterEach(cleanup);

const page: ModalPageData<{ machine: string }> = {
  data: { machine: "Line 4" },
  builders: {
    rolls: (_, d) => ({ isRolls: true, title: `Rolls of ${d.machine}` }),
    addWorker: () => ({ kind: "form", isForm: true, title: "Add worker", icon: "person_add" }),
    workerDay: () => ({ isWorkerDay: true, title: "One day" }),
    reportCfg: (r) => ({
      isReportCfg: true,
      title: r.kind === "reportCfg" ? r.title : "",
      historyClass: "zuvo-report-setup-modal",
    }),
  },
  records: { pending: false, failed: true },
};

describe("modal model", () => {
  it.each([
    ["no request", null],
    ["a kind without a body", { kind: "bestSpeeds" }],
    ["an unknown kind", { kind: "toString" }],
  ])("is closed for %s", (_, request) => {
    expect(buildModalModel(request as ModalRequest | null, page)).toEqual(CLOSED_MODAL);
  });

  it("opens with the builder's fields over the defaults", () => {
    const model = buildModalModel({ kind: "addWorker" }, page);
    expect(model).toMatchObject({
      display: "flex",
      kind: "form",
      isForm: true,
      width: "720px",
      maxHeight: "86vh",
    });
    expect(model.recordsPending).toBeUndefined();
  });

  it("adds the records state to history kinds", () => {
    const model = buildModalModel({ kind: "rolls" }, page);
    expect(model).toMatchObject({
      title: "Rolls of Line 4",
      recordsPending: false,
      recordsFailed: true,
      recordsError: RECORDS_ERROR,
    });
    const fine = buildModalModel(
      { kind: "rolls" },
      { ...page, records: { pending: true, failed: false } },
    );
    expect(fine).toMatchObject({ recordsPending: true, recordsFailed: false, recordsError: "" });
  });
});

describe("modal frame", () => {
  it("leaves history bodies to the history workspace", () => {
    const view = render(
      <ModalFrame model={buildModalModel({ kind: "rolls" }, page)} onClose={() => {}} />,
    );
    expect(view.container.innerHTML).toBe("");
  });

  it("draws a labelled dialog whose backdrop closes it and whose panel keeps clicks", () => {
    const onClose = vi.fn();
    render(
      <ModalFrame
        model={buildModalModel({ kind: "workerDay", ymd: "2026-02-05", workerId: "7" }, page)}
        onClose={onClose}
        footer={<button>Generate</button>}
      >
        <p>day body</p>
      </ModalFrame>,
    );
    const dialog = screen.getByRole("dialog", { name: "One day" });
    fireEvent.click(screen.getByText("day body"));
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.queryByText("Generate")).toBeNull();
    fireEvent.click(dialog.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("ends a report set-up with its footer and extra class", () => {
    const request: ModalRequest = {
      kind: "reportCfg",
      title: "Shift report",
      cat: "",
      desc: "",
      mode: "",
      icon: "",
      reportType: "shift",
    };
    render(
      <ModalFrame
        model={buildModalModel(request, page)}
        onClose={() => {}}
        footer={<button>Generate</button>}
      />,
    );
    expect(screen.getByRole("dialog", { name: "Shift report" }).className).toBe(
      "zuvo-modal zuvo-report-setup-modal",
    );
    expect(screen.getByText("Generate")).toBeTruthy();
  });
});
