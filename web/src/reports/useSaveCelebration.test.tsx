import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CELEBRATION_MS } from "./reportWindowTexts";
import { useSaveCelebration } from "./useSaveCelebration";
import { ReportWorkflow, type ReportState, type SaveReceipt } from "./reportWorkflow";

function readyReport(): ReportState {
  const workflow = new ReportWorkflow();
  workflow.start({
    name: "Overall Report",
    scope: "today",
    includeXlsx: false,
    gatewayUid: "G1",
    factoryId: "F1",
    prepare: () => new Promise(() => {}),
  });
  return { ...workflow.getSnapshot()!, phase: "ready" };
}

const receipt = (report: ReportState, id: number, visibleAtCompletion = true): SaveReceipt => ({
  id,
  reportId: report.id,
  filenames: ["Report.pdf"],
  visibleAtCompletion,
});

interface Props {
  state: ReportState;
  covered?: boolean;
  pageHidden?: boolean;
}

function watch(state: ReportState) {
  return renderHook(
    ({ state, covered = false, pageHidden = false }: Props) =>
      useSaveCelebration(state, covered, pageHidden),
    { initialProps: { state } as Props },
  );
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("save celebration", () => {
  it("shows a watched save for 1,680 ms, once", () => {
    const base = readyReport();
    const saved = { ...base, saveReceipt: receipt(base, 1) };
    const { result, rerender } = watch(base);
    rerender({ state: saved });
    expect(result.current?.id).toBe(1);
    act(() => void vi.advanceTimersByTime(CELEBRATION_MS - 1));
    expect(result.current).not.toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(result.current).toBeNull();
    rerender({ state: { ...saved, visible: false } });
    rerender({ state: saved });
    expect(result.current).toBeNull();
  });

  it("gives nothing for a receipt made while the window was hidden, once shown again", () => {
    const base = readyReport();
    const hidden = { ...base, visible: false, saveReceipt: receipt(base, 1, false) };
    const { result, rerender } = watch({ ...base, visible: false });
    rerender({ state: hidden });
    rerender({ state: { ...hidden, visible: true } });
    expect(result.current).toBeNull();
  });

  it("is cleared when the page hides or a dialog covers the window", () => {
    const base = readyReport();
    const saved = { ...base, saveReceipt: receipt(base, 1) };
    const { result, rerender } = watch(base);
    rerender({ state: saved });
    expect(result.current).not.toBeNull();
    rerender({ state: saved, pageHidden: true });
    expect(result.current).toBeNull();
    rerender({ state: saved });
    expect(result.current).toBeNull();

    rerender({ state: { ...saved, saveReceipt: receipt(base, 2) } });
    expect(result.current?.id).toBe(2);
    rerender({ state: { ...saved, saveReceipt: receipt(base, 2) }, covered: true });
    expect(result.current).toBeNull();
  });

  it("ignores a receipt of another report", () => {
    const base = readyReport();
    const other = { ...receipt(base, 1), reportId: base.id + 1 };
    const { result, rerender } = watch(base);
    rerender({ state: { ...base, saveReceipt: other } });
    expect(result.current).toBeNull();
  });
});
